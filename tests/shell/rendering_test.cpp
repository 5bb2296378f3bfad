// Which painting the launcher picks: the CPU when GL could only be the software rasteriser.
#include <gtest/gtest.h>
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/test_support.hpp"
#include "gtk/rendering.hpp"

namespace vdh::shell {
namespace {

// Sets or clears an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = g_getenv(name)) old_ = old;
    if (value) g_setenv(name, value->c_str(), TRUE);
    else g_unsetenv(name);
  }
  ~EnvVar() {
    if (old_) g_setenv(name_, old_->c_str(), TRUE);
    else g_unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A dri folder with a GPU's render node and one without any, with no software GL asked for.
struct Machines {
  fakes::TempDir dir;
  std::filesystem::path gpu = dir / "gpu";
  std::filesystem::path software = dir / "none";
  EnvVar forced{"LIBGL_ALWAYS_SOFTWARE", std::nullopt};
  Machines() {
    std::filesystem::create_directories(gpu);
    fakes::write_file(gpu / "renderD128", "");
  }
};

TEST(Rendering, SoftwareGlWithoutARenderNode) {
  struct Case {
    const char* name;
    std::vector<const char*> entries;  // files in the dri folder; empty: no folder at all
    std::optional<std::string> forced;  // LIBGL_ALWAYS_SOFTWARE
    bool software;
  };
  const Case cases[] = {
      {"no dri folder", {}, std::nullopt, true},
      {"a card but no render node", {"card0"}, std::nullopt, true},
      {"a render node", {"card0", "renderD128"}, std::nullopt, false},
      {"a render node, software asked for", {"renderD128"}, "1", true},
      {"a render node, software switched off", {"renderD128"}, "0", false},
  };
  for (const auto& c : cases) {
    fakes::TempDir dir;
    auto dri = dir / "dri";
    if (!c.entries.empty()) std::filesystem::create_directories(dri);
    for (const char* e : c.entries) fakes::write_file(dri / e, "");
    EnvVar forced("LIBGL_ALWAYS_SOFTWARE", c.forced);
    EXPECT_EQ(software_gl_only(dri), c.software) << c.name;
  }
}

TEST(Rendering, CpuPaintingOnSoftwareGlAndAChoiceAlreadyMadeKept) {
  Machines m;
  struct Case {
    const char* name;
    std::filesystem::path dri;
    std::optional<std::string> cpu_before, threads_before;
    const char* cpu_after;  // nullptr: still unset
    const char* threads_after;
  };
  const Case cases[] = {
      {"software GL", m.software, std::nullopt, std::nullopt, "1", "2"},
      {"a GPU", m.gpu, std::nullopt, std::nullopt, nullptr, nullptr},
      {"software GL, GL painting asked for", m.software, "0", std::nullopt, "0", "2"},
      {"software GL, rasteriser threads asked for", m.software, std::nullopt, "4", "1", "4"},
  };
  auto expect = [](const char* var, const char* want, const char* name) {
    const char* now = g_getenv(var);
    if (want) EXPECT_STREQ(now, want) << name << ": " << var;
    else EXPECT_EQ(now, nullptr) << name << ": " << var;
  };
  for (const auto& c : cases) {
    EnvVar cpu("WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.cpu_before);
    EnvVar threads("LP_NUM_THREADS", c.threads_before);
    choose_painting(c.dri);
    expect("WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.cpu_after, c.name);
    expect("LP_NUM_THREADS", c.threads_after, c.name);
  }
}

// A view on a software GL paints without compositing; one on a GPU keeps WebKit's own choice.
TEST(Rendering, NoCompositingOnSoftwareGl) {
  Machines m;
  WebKitSettings* plain = webkit_settings_new();
  const auto own = webkit_settings_get_hardware_acceleration_policy(plain);
  g_object_unref(plain);
  struct Case {
    const char* name;
    std::filesystem::path dri;
    WebKitHardwareAccelerationPolicy policy;
  };
  const Case cases[] = {
      {"software GL", m.software, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
      {"a GPU", m.gpu, own},
  };
  for (const auto& c : cases) {
    WebKitSettings* settings = webkit_settings_new();
    tune_view_settings(settings, c.dri);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), c.policy) << c.name;
    g_object_unref(settings);
  }
}

// A release build starts WebKit without its remote inspector, whichever way it was asked for.
TEST(Rendering, RemoteInspectorOnlyInADevelopmentBuild) {
  struct Case {
    bool development;
    bool kept;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    EnvVar plain("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222");
    EnvVar http("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223");
    EnvVar other("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    keep_inspector_only_for_development(c.development);
    EXPECT_EQ(g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr, c.kept) << c.development;
    EXPECT_EQ(g_getenv("WEBKIT_INSPECTOR_HTTP_SERVER") != nullptr, c.kept) << c.development;
    EXPECT_STREQ(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  }
}

}  // namespace
}  // namespace vdh::shell
