// The embedded page of the program itself in window "main": it loads, calls a command
// through the bridge and shows the answer. The screenshot is kept as a test artefact.
#include <gtest/gtest.h>

#include "gui_support.hpp"
#include "shell_harness.hpp"

namespace vdh::shell {
EmbeddedAssets web_assets();
}

namespace vdh::shell::testing {
namespace {

TEST(RealPage, ShowsTheGameFolderItAskedFor) {
  Settings s = Settings::defaults();
  s.app_identifier = unique_identifier("real-page");
  ShellHarness h(s, web_assets());
  WebKitWebView* view = h.shell().web_view("main");
  ASSERT_NE(view, nullptr);

  auto game = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / s.app_identifier / "game";
  std::optional<std::string> line;
  bool shown = pump_until([&] {
    if (!h.saw("game_dir")) return false;
    line = eval_text(view, "(document.querySelector('[data-test=boot-line]') || {}).textContent || ''");
    return line && line->starts_with("Game folder:");
  });
  ASSERT_TRUE(shown) << "boot line: " << line.value_or("(none)");
  EXPECT_EQ(*line, "Game folder: " + game.string());
  EXPECT_TRUE(std::filesystem::is_directory(game));
  EXPECT_EQ(eval_text(view, "document.title"), "Vardenholt Launcher");
  EXPECT_EQ(eval_text(view, "String(document.querySelectorAll('script:not([src])').length)"), "0");

  pump_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(snapshot(view, artefact_dir() / "main-window.png"));
}

}  // namespace
}  // namespace vdh::shell::testing
