// The embedded page of the program itself in window "main": it loads and asks the back end
// for the game folder through the bridge, which creates it.
#include <gtest/gtest.h>

#include "gui_support.hpp"
#include "shell_harness.hpp"

namespace vdh::shell {
EmbeddedAssets web_assets();
}

namespace vdh::shell::testing {
namespace {

TEST(RealPage, AsksForTheGameFolder) {
  Settings s = Settings::defaults();
  s.app_identifier = unique_identifier("real-page");
  ShellHarness h(s, web_assets());
  WebKitWebView* view = h.shell().web_view("main");
  ASSERT_NE(view, nullptr);

  auto game = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / s.app_identifier / "game";
  ASSERT_TRUE(pump_until([&] { return h.saw("game_dir") && std::filesystem::is_directory(game); }));
  EXPECT_EQ(eval_text(view, "document.title"), "Vardenholt Launcher");
  EXPECT_EQ(eval_text(view, "String(document.querySelectorAll('script:not([src])').length)"), "0");
}

// A development build points the back end elsewhere at run time; the page gets the same
// addresses before its own script runs.
TEST(RealPage, IsHandedTheBackEndsAddresses) {
  Settings s = Settings::defaults();
  s.app_identifier = unique_identifier("real-page-settings");
  s.service_base = "https://127.0.0.1:40123";
  s.avatar_service = "https://127.0.0.1:40124";
  ShellHarness h(s, web_assets());
  WebKitWebView* view = h.shell().web_view("main");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(pump_until([&] { return h.saw("game_dir"); }));
  auto handed = eval_text(view, "JSON.stringify(window.__VDH__.settings)");
  ASSERT_TRUE(handed);
  EXPECT_EQ(Json::parse(*handed),
            (Json{{"serviceBase", "https://127.0.0.1:40123"}, {"avatarService", "https://127.0.0.1:40124"}}));
}

}  // namespace
}  // namespace vdh::shell::testing
