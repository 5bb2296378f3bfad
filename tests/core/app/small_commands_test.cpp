/*
 * Tests the small commands around the game folder: game_base_dir reading location.txt, game_dir
 * making the game folder and its pack folders, pack_counts with the name filters it uses, and
 * open_target. Each test builds a FakeAppHandle over a temporary data folder. OpenTest puts a
 * shell script named xdg-open first on PATH that writes each argument it gets on its own line to a
 * file, so a test sees exactly what was passed; PATH is restored afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/small_commands.hpp"
#include "context/base_dir.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/test_support.hpp"

namespace fs = std::filesystem;

namespace vdh {
namespace {

using fakes::read_file;
using fakes::write_file;

// Content is trimmed of surrounding whitespace; a relative path, the drive-relative C:games, an
// empty or blank file and bytes that are not UTF-8 all fall back to the data folder.
TEST(GameBaseDir, LocationFileHonouredOnlyWhenAbsolute) {
  fakes::TempDir tmp;
  fakes::FakeAppHandle app(tmp.path());
  struct Case {
    std::optional<std::string> content;
    std::string expected;  // "" = the application data folder
  } cases[] = {
      {std::nullopt, ""},
      {"/opt/elsewhere", "/opt/elsewhere"},
      {"  /opt/elsewhere\r\n  ", "/opt/elsewhere"},
      {"relative/path", ""},
      {"", ""},
      {"   \n", ""},
      {"C:games", ""},
      {std::string("/opt/\xFF"), ""},  // not UTF-8
  };
  for (const auto& c : cases) {
    // Each case starts with no file, so the nullopt case tests a missing location.txt.
    fs::remove(tmp / "location.txt");
    if (c.content) write_file(tmp / "location.txt", *c.content);
    auto base = game_base_dir(app);
    ASSERT_TRUE(base);
    EXPECT_EQ(*base, c.expected.empty() ? tmp.path() : fs::path(c.expected)) << c.content.value_or("<none>");
  }
  // A failing data folder passes its error text unchanged through both calls.
  app.fail_app_data_dir("no data folder");
  EXPECT_EQ(game_base_dir(app).error().text(), "no data folder");
  EXPECT_EQ(game_dir(app).error().text(), "no data folder");
}

TEST(GameDir, CreatesThePackFoldersOnce) {
  fakes::TempDir tmp;
  fakes::FakeAppHandle app(tmp / "data");
  auto first = game_dir(app);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, (tmp / "data" / "game").string());
  for (const char* sub : {"mods", "shaderpacks", "resourcepacks"}) EXPECT_TRUE(fs::is_directory(tmp / "data" / "game" / sub));
  // A second call returns the same path and does not fail on folders that already exist.
  EXPECT_EQ(*game_dir(app), *first);

  // A file where a folder must go fails with the operating system's text.
  fakes::TempDir other;
  fakes::FakeAppHandle blocked(other.path());
  // A file named game stands where the folder must be made.
  write_file(other / "game", "not a folder");
  auto r = game_dir(blocked);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  EXPECT_NE(r.error().text().find("(os error "), std::string::npos) << r.error().text();
}

TEST(PackCounts, CountsByNameOnly) {
  fakes::TempDir tmp;
  fakes::FakeAppHandle app(tmp.path());
  // With no pack folders yet, every count is zero.
  EXPECT_EQ(*pack_counts(app), Json::array({0, 0, 0}));

  fs::path g = tmp / "game";
  write_file(g / "mods" / "a.jar", "");
  write_file(g / "mods" / "B.JAR", "");       // upper case: not counted
  write_file(g / "mods" / ".jar", "");        // 4 bytes ending in .jar: counted
  write_file(g / "mods" / "notes.txt", "");
  fs::create_directories(g / "mods" / "folder.jar");  // folders count too
  fs::create_directories(g / "mods" / ".ranked-off");
  write_file(g / "shaderpacks" / "pack.zip", "");
  write_file(g / "shaderpacks" / "pack.zip.txt", "");
  write_file(g / "shaderpacks" / ".hidden", "");
  fs::create_directories(g / "shaderpacks" / "folder");
  write_file(g / "resourcepacks" / "a.zip", "");
  write_file(g / "resourcepacks" / "b.txt", "");
  write_file(g / "resourcepacks" / ".DS_Store", "");
  // mods counts a.jar, .jar and folder.jar; shaderpacks counts pack.zip and folder, leaving out
  // pack.zip.txt and .hidden; resourcepacks counts a.zip and b.txt, leaving out .DS_Store.
  EXPECT_EQ(*pack_counts(app), Json::array({3, 2, 2}));
}

TEST(PackFilters, NameRules) {
  // The mod rule needs the whole lower-case ".jar" ending, so ".jar" alone passes but "jar" and
  // ".ja" do not.
  EXPECT_FALSE(is_mod_file("jar"));
  EXPECT_FALSE(is_mod_file(".ja"));
  EXPECT_TRUE(is_mod_file(".jar"));
  // An empty name passes both pack filters.
  EXPECT_TRUE(is_shaderpack_entry(""));
  EXPECT_TRUE(is_shaderpack_entry("txt"));
  EXPECT_FALSE(is_shaderpack_entry("a.txt"));
  EXPECT_TRUE(is_resourcepack_entry(""));
  EXPECT_FALSE(is_resourcepack_entry(".x"));
}

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in opener records the arguments it was given.
    write_file(tmp / "bin" / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" +
                                             (tmp / "opened").string() + "\"; done\n");
    // The script must be executable to be run as the opener.
    fs::permissions(tmp / "bin" / "xdg-open", fs::perms::owner_all);
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's folder goes first on PATH so it is found before any real opener; old_path is
    // kept for TearDown.
    setenv("PATH", ((tmp / "bin").string() + ":" + old_path).c_str(), 1);
    auto dir = game_dir(app);
    ASSERT_TRUE(dir) << dir.error().text();
    game = *dir;
    fs::create_directories(fs::path(game) / "logs");
  }
  void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
  std::string opened() {
    // The opener runs apart from the test, so this polls up to 30 seconds for its file and then
    // waits 20 ms more for the writing to finish.
    for (int i = 0; i < 3000 && !fs::exists(tmp / "opened"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return read_file(tmp / "opened");
  }
  fakes::TempDir tmp;
  fakes::FakeAppHandle app{tmp / "data"};
  std::string game;
  std::string old_path;
};

TEST_F(OpenTest, WebMailAndGameFoldersPassUnchangedAsOneArgument) {
  // The spaces and shell characters in the first address check that a target reaches the opener
  // unchanged as one argument.
  const std::string targets[] = {
      "https://example.com/a b;$(touch /tmp/x)",
      "https://vardenholt.net/news/1?x=1#y",
      "mailto:help@example.com",
      "mailto:first.last+tag@mail.example-host.org",
      game,
      game + "/logs",
      game + "/mods",
      game + "/resourcepacks/",
      game + "/shaderpacks",
  };
  for (const auto& target : targets) {
    fs::remove(tmp / "opened");
    ASSERT_TRUE(open_target(app, target)) << target;
    EXPECT_EQ(opened(), target + "\n");
  }
}

TEST_F(OpenTest, EverythingElseIsRefused) {
  fs::create_directories(fs::path(game) / "mods" / "inner");
  fs::create_directories(tmp / "data" / "game-2");
  fs::remove_all(fs::path(game) / "shaderpacks");
  // shaderpacks becomes a link to /etc, so a path that names an allowed subfolder but leads
  // elsewhere must be refused.
  fs::create_directory_symlink("/etc", fs::path(game) / "shaderpacks");
  const std::string targets[] = {
      // folders other than the game folder and the ones the page opens
      "/", "/etc", "..", ".", (tmp / "bin").string(), game + "/..", game + "/mods/inner", game + "/config",
      (tmp / "data" / "game-2").string(), game + "/shaderpacks",  // a link planted in the game folder
      (tmp / "bin" / "xdg-open").string(), (tmp / "missing").string(), "", "file:///etc",
      // web addresses that are not https with a host
      "http://example.com", "HTTPS://example.com", "https://", "https:///etc/passwd", "https://:443/",
      "https://example.com/\nx", "https://example.com/\x7f",
      // mail addresses with headers or anything but one plain address
      "mailto:help@example.com?attach=/etc/shadow", "mailto:help@example.com&attach=/etc/shadow",
      "mailto:?to=help@example.com&attach=/etc/shadow", "mailto:help%3Fattach=x@example.com",
      "mailto:help@example.com,other@example.com", "mailto:help", "mailto:@example.com", "mailto:help@",
      "mailto:help@exa mple.com", "mailto:help@example..com", "mailto:a@b@example.com", "mailto:",
      "MAILTO:help@example.com",
  };
  for (const auto& target : targets) {
    auto r = open_target(app, target);
    ASSERT_FALSE(r) << target;
    EXPECT_EQ(r.error().text(), "refusing to open");
  }
  // The pause gives any opener that was started time to write before checking that none ran.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(tmp / "opened"));
}

}  // namespace
}  // namespace vdh
