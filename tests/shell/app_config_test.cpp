/*
 * Tests build_app_context's AppConfig field by field, page_has_rights against a table of labels
 * and addresses, run_on_own_thread's thread, stack, name and errors through Linux pthread calls,
 * and the icon files the build draws, read at the byte level.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

#include "app_config.hpp"
#include "fakes/test_support.hpp"
#include "gtk/config_thread.hpp"

namespace vdh::shell {
namespace {

TEST(AppConfig, BuiltFromTheBuildSettings) {
  Settings s = Settings::defaults();
  s.service_base = "https://service.example";
  s.app_identifier = "net.example.launcher";
  s.updater_pubkey = "RWQkey";
  s.avatar_service = "https://heads.example";
  AppConfig c = build_app_context(s, {});
  EXPECT_EQ(c.product_name, "Vdh Launcher");
  EXPECT_EQ(c.version, "0.1.27");
  EXPECT_EQ(c.identifier, "net.example.launcher");
  EXPECT_EQ(c.package_name, "vdh-launcher");
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.main_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Vardenholt Launcher");
  EXPECT_EQ((std::array{w.width, w.height, w.min_width, w.min_height}), (std::array{1280, 820, 1280, 820}));
  EXPECT_TRUE(w.center && w.resizable && w.maximizable && w.visible && w.focus && w.decorations);
  EXPECT_EQ(c.csp,
            "default-src 'self'; img-src 'self' https: data:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "connect-src ipc: http://ipc.localhost");
  EXPECT_EQ(c.dev_csp, c.csp + " ws://localhost:1420");
  EXPECT_EQ(c.updater.endpoints, std::vector<std::string>{"https://service.example/launcher/latest.json"});
  EXPECT_EQ(c.updater.pubkey, "RWQkey");
  EXPECT_TRUE(c.updater.require_signed_version);
  EXPECT_EQ(c.rights.window_label, "main");
  EXPECT_EQ(c.rights.origin, "app://main");
  EXPECT_EQ(c.rights.window_ops.size(), 8u);
  // The page's addresses are the back end's, not a second copy of their own.
  EXPECT_EQ(c.page_settings, (Json{{"serviceBase", "https://service.example"}, {"avatarService", "https://heads.example"}}));
  // With no script digest the policy header is the plain CSP; once a digest is set, a script-src
  // clause with 'self' and the digest is appended.
  EXPECT_EQ(c.policy_header(), c.csp);

  c.assets.script_digest = "'sha256-abc='";
  EXPECT_EQ(c.policy_header(), c.csp + "; script-src 'self' 'sha256-abc='");
}

TEST(AppConfig, OnlyTheEmbeddedPageInMainHasRights) {
  Rights r = build_app_context(Settings::defaults(), {}).rights;
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"main", "app://main/", true},
      {"main", "app://main/index.html?x=1", true},
      {"msa", "app://main/index.html", false},
      {"main", "app://main", false},
      {"main", "app://main.evil/", false},
      {"main", "app://mainframe/", false},
      {"main", "https://login.live.com/oauth20_authorize.srf", false},
      {"main", "about:blank", false},
      {"Main", "app://main/", false},
  };
  for (const auto& [label, uri, expected] : cases) EXPECT_EQ(page_has_rights(r, label, uri), expected) << label << " " << uri;
}

TEST(ConfigThread, RunsOnItsOwnThreadWithAnExactStack) {
  std::thread::id caller = std::this_thread::get_id(), ran_on;
  std::size_t stack = 0;
  char name[32] = {};
  // The worker records its own thread id, stack size and name through pthread_getattr_np and
  // pthread_getname_np, which are Linux-specific.
  auto r = run_on_own_thread("vdh-config", kConfigThreadStack, [&] {
    ran_on = std::this_thread::get_id();
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(r);
  EXPECT_NE(ran_on, caller);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "vdh-config");
}

TEST(ConfigThread, FailuresComeBackAsText) {
  // An exception thrown inside the worker comes back as a Fixed error carrying its what() text.
  auto thrown = run_on_own_thread("vdh-config", kConfigThreadStack, [] { throw std::runtime_error("bad version"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind(), ErrorKind::Fixed);
  EXPECT_EQ(thrown.error().text(), "bad version");

  // A stack size the system refuses: the thread is never created.
  auto refused = run_on_own_thread("vdh-config", 1, [] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Io);
  // The message states the request in whole MiB, so a 1-byte stack reads as 0MiB.
  EXPECT_TRUE(refused.error().text().starts_with("unable to create thread with 0MiB stack: ")) << refused.error().text();
}

// The icon files the configuration names are drawn by the build, at the sizes they say.
TEST(AppConfig, IconFilesItNamesExist) {
  AppConfig c = build_app_context(Settings::defaults(), {});
  const std::filesystem::path shell_dir = std::filesystem::path(VDH_BINARY_DIR) / "src" / "shell";
  auto be32 = [](const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
  };
  struct Png {
    const char* name;
    std::uint32_t size;
  };
  for (const Png& p : {Png{"icons/32x32.png", 32}, Png{"icons/128x128.png", 128}, Png{"icons/128x128@2x.png", 256}}) {
    std::string bytes = fakes::read_file(shell_dir / p.name);
    // More than 33 bytes covers the 8-byte signature and the whole IHDR chunk: 8 bytes of header,
    // 13 of data, 4 of CRC.
    ASSERT_GT(bytes.size(), 33u) << p.name;
    // Bytes 1 to 3 of the PNG signature read PNG; IHDR's width and height follow at 16 and 20, and
    // byte 25 is its colour type, where 6 means RGBA.
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << p.name;
    EXPECT_EQ(be32(bytes, 16), p.size) << p.name;
    EXPECT_EQ(be32(bytes, 20), p.size) << p.name;
    EXPECT_EQ(bytes[25], 6) << p.name << " is not RGBA";
  }
  std::string ico = fakes::read_file(shell_dir / "icons/icon.ico");
  // An ICO file opens with a 6-byte header, type 1 at byte 2 and image count at byte 4, then one
  // 16-byte entry per image, so six images need 6 + 96 bytes.
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(ico[2], 1);
  ASSERT_EQ(ico[4], 6);
  const int sizes[] = {16, 24, 32, 48, 64, 0};  // 0 stands for 256
  for (int i = 0; i < 6; ++i) {
    // Each entry's first byte is the image width and byte 6 its bits per pixel.
    EXPECT_EQ(std::uint8_t(ico[6 + 16 * i]), sizes[i]) << "image " << i;
    EXPECT_EQ(std::uint8_t(ico[6 + 16 * i + 6]), 32) << "image " << i << " bits";
  }
  EXPECT_EQ(fakes::read_file(shell_dir / "icons/icon.icns").substr(0, 4), "icns");
  // Every icon name the configuration lists must be a file under the build's src/shell folder.
  for (const auto& name : c.icons) EXPECT_TRUE(std::filesystem::exists(shell_dir / name)) << name;
}

}  // namespace
}  // namespace vdh::shell
