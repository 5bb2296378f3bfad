// The real page in WebKitGTK on a first start (empty data folders): the terms dialog is drawn,
// without a page error, both in a window of this process and in the launcher program itself.
// The screenshots are kept beside the other window artefacts.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "fakes/test_support.hpp"
#include "gui_support.hpp"
#include "platform/process.hpp"
#include "shell_harness.hpp"

namespace vdh::shell {
EmbeddedAssets web_assets();
}

namespace vdh::shell::testing {
namespace {

using namespace std::chrono_literals;

// Records what goes wrong in the page from the first line of its document on.
constexpr const char* kErrorTrap = R"js(
  window.__pageErrors = [];
  addEventListener('error', (e) => __pageErrors.push('error: ' + (e.message || (e.target && (e.target.src || e.target.href)))), true);
  addEventListener('unhandledrejection', (e) => __pageErrors.push('rejection: ' + String(e.reason)));
  document.addEventListener('securitypolicyviolation', (e) => __pageErrors.push('policy: ' + e.violatedDirective + ' ' + e.blockedURI));
  const consoleError = console.error.bind(console);
  console.error = (...a) => { __pageErrors.push('console: ' + a.map(String).join(' ')); consoleError(...a); };
)js";

constexpr const char* kTermsDrawn = R"js(
  (() => {
    const t = document.querySelector('[data-test=terms-screen]');
    if (!t || document.fonts.status !== 'loaded') return 'no';
    const imgs = [...document.images];
    return imgs.every((i) => i.complete && i.naturalWidth > 0) ? 'yes' : 'no';
  })()
)js";

TEST(TermsWindow, FirstStartDrawsTheTermsWithoutAPageError) {
  Settings s = Settings::defaults();
  s.app_identifier = unique_identifier("terms-window");
  ShellHarness h(s, web_assets());
  WebKitWebView* view = h.shell().web_view("main");
  ASSERT_NE(view, nullptr);

  WebKitUserScript* trap = webkit_user_script_new(kErrorTrap, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), trap);
  webkit_user_script_unref(trap);
  webkit_web_view_reload(view);

  bool drawn = pump_until([&] { return eval_text(view, kTermsDrawn) == "yes"; });
  auto errors = eval_text(view, "JSON.stringify(window.__pageErrors || null)");
  ASSERT_TRUE(drawn) << "page errors: " << errors.value_or("?");
  EXPECT_EQ(errors, "[]");
  EXPECT_EQ(eval_text(view, "String(localStorage.getItem('vdh.termsAccepted'))"), "null");
  pump_for(300ms);
  EXPECT_TRUE(snapshot(view, artefact_dir() / "terms-window.png"));
  EXPECT_EQ(eval_text(view, "JSON.stringify(window.__pageErrors)"), "[]");
}

// Pixels of the colour (within a small tolerance) in a PNG.
long count_pixels(const std::filesystem::path& png, guint8 r, guint8 g, guint8 b) {
  GError* error = nullptr;
  GdkPixbuf* pix = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!pix) {
    g_clear_error(&error);
    return -1;
  }
  long n = 0;
  int channels = gdk_pixbuf_get_n_channels(pix), stride = gdk_pixbuf_get_rowstride(pix);
  const guint8* data = gdk_pixbuf_read_pixels(pix);
  for (int y = 0; y < gdk_pixbuf_get_height(pix); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(pix); ++x) {
      const guint8* p = data + y * stride + x * channels;
      if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2) ++n;
    }
  g_object_unref(pix);
  return n;
}

TEST(TermsWindow, TheLauncherShowsTheTermsOnAFirstStart) {
  if (!dev_overrides_enabled()) GTEST_SKIP() << "needs a dev-overrides build (its own identifier)";
  fakes::TempDir home("vdh-terms-start");
  fakes::write_file(home / "endpoints.json", Json{{"app_identifier", unique_identifier("terms-start")}}.dump());
  std::string display = start_private_xvfb();
  platform::ProcessSpec spec{VDH_LAUNCHER_EXE};
  spec.env = {
      {"DISPLAY", display},
      {"HOME", home.path().string()},
      {"VDH_ENDPOINTS", (home / "endpoints.json").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
  };
  spec.stderr_file = home / "launcher.log";
  spec.die_with_launcher = true;
  auto running = platform::Process::spawn(spec);
  ASSERT_TRUE(running) << running.error().text();
  struct Kill {
    platform::Process& p;
    ~Kill() {
      p.kill();
      (void)p.wait();
    }
  } kill{**running};

  // The dialog's surface (#1d1a20) covers most of a 500 px wide dialog once it is drawn.
  auto shot = artefact_dir() / "terms-launcher.png";
  std::filesystem::create_directories(shot.parent_path());
  std::string grab = "DISPLAY=" + display + " import -window root '" + shot.string() + "' 2>/dev/null";
  long surface = 0;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto ended = (*running)->try_wait();
    ASSERT_TRUE(ended && !ended->has_value()) << "the launcher ended: " << fakes::read_file(home / "launcher.log");
    if (std::system(grab.c_str()) == 0 && (surface = count_pixels(shot, 0x1d, 0x1a, 0x20)) > 60'000) break;
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_GT(surface, 60'000) << "the terms dialog was not drawn; log: " << fakes::read_file(home / "launcher.log");
  std::this_thread::sleep_for(500ms);  // the fonts swap in
  EXPECT_EQ(std::system(grab.c_str()), 0);
  std::string log = fakes::read_file(home / "launcher.log");
  EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << log;
}

}  // namespace
}  // namespace vdh::shell::testing
