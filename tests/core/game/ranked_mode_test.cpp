/*
 * Checks enter_ranked_mode and leave_ranked_mode on a temporary game folder. Entering moves mods
 * entries ending in lowercase .jar that the .vdh-managed.json list does not name into
 * mods/.ranked-off. It also moves the resourcePacks and incompatibleResourcePacks lines of
 * options.txt into .ranked-off/packs.txt, and saves oculus.properties there before turning
 * enableShaders=true into false. Leaving puts all of it back, and entering begins with a leave.
 * The text helpers split_lines, options_lines_without_packs and disable_shaders_text are tested on
 * their own.
 */
#include "game/ranked_mode.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "fakes/test_support.hpp"

namespace vdh::game {
namespace {

namespace fs = std::filesystem;
using fakes::read_file;
using fakes::write_file;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  // The error_code overloads make a missing folder give an empty set instead of throwing.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.insert(it->path().filename().string());
  return out;
}

class RankedMode : public ::testing::Test {
 protected:
  fs::path game() const { return tmp_.path(); }
  fs::path mods() const { return game() / "mods"; }
  fs::path off() const { return mods() / ".ranked-off"; }
  fs::path options() const { return game() / "options.txt"; }
  fs::path oculus() const { return game() / "config" / "oculus.properties"; }
  void managed(const std::string& json) { write_file(mods() / ".vdh-managed.json", json); }

  fakes::TempDir tmp_{"vdh-ranked"};
};

TEST_F(RankedMode, EnterSetsAsideAndLeaveRestoresByteForByte) {
  managed(R"(["vardenholt-core.jar","vdh-ui.jar"])");
  write_file(mods() / "vardenholt-core.jar", "core");
  write_file(mods() / "vdh-ui.jar", "ui");
  write_file(mods() / "minimap.jar", "player's own");
  // A folder whose name ends in .jar is set aside like a file.
  write_file(mods() / "unpacked.jar" / "inside.class", "folder named like a jar");
  write_file(mods() / std::string("odd\xff.jar"), "name that is not UTF-8");
  write_file(mods() / "notes.txt", "not a jar");
  write_file(mods() / "shout.JAR", "not a jar either");
  const std::string opts = "version:3465\nlang:en_us\n\nresourcePacks:[\"vanilla\",\"file/Faithful.zip\"]\n"
                           "incompatibleResourcePacks:[]\n";
  write_file(options(), opts);
  const std::string shaders = "shaderPack=Complementary.zip\nenableShaders=true\n# enableShaders=true\n";
  write_file(oculus(), shaders);

  ASSERT_TRUE(enter_ranked_mode(game()));
  // Kept in mods: the managed jars, the list itself, and names that do not end in lowercase .jar,
  // such as notes.txt and shout.JAR.
  EXPECT_EQ(names_in(mods()), (std::set<std::string>{".ranked-off", ".vdh-managed.json", "notes.txt", "shout.JAR",
                                                      "vardenholt-core.jar", "vdh-ui.jar"}));
  EXPECT_EQ(names_in(off()), (std::set<std::string>{"minimap.jar", "unpacked.jar", std::string("odd\xff.jar"),
                                                     "packs.txt", "oculus.properties"}));
  // The two pack lines are joined with \n and no final line end; the blank line stays in
  // options.txt.
  EXPECT_EQ(read_file(off() / "packs.txt"), "resourcePacks:[\"vanilla\",\"file/Faithful.zip\"]\nincompatibleResourcePacks:[]");
  EXPECT_EQ(read_file(options()), "version:3465\nlang:en_us\n\n");
  // Every enableShaders=true becomes false, even inside the comment line, while the copy in
  // .ranked-off keeps the original.
  EXPECT_EQ(read_file(oculus()), "shaderPack=Complementary.zip\nenableShaders=false\n# enableShaders=false\n");
  EXPECT_EQ(read_file(off() / "oculus.properties"), shaders);

  ASSERT_TRUE(leave_ranked_mode(game()));
  EXPECT_EQ(read_file(mods() / "minimap.jar"), "player's own");
  EXPECT_EQ(read_file(mods() / "unpacked.jar" / "inside.class"), "folder named like a jar");
  EXPECT_EQ(read_file(mods() / std::string("odd\xff.jar")), "name that is not UTF-8");
  EXPECT_EQ(read_file(options()), opts);
  EXPECT_EQ(read_file(oculus()), shaders);
  EXPECT_TRUE(fs::is_directory(off()));
  // Leaving empties .ranked-off but keeps the folder.
  EXPECT_TRUE(names_in(off()).empty());

  // A second leave changes nothing.
  ASSERT_TRUE(leave_ranked_mode(game()));
  EXPECT_EQ(read_file(options()), opts);
  // Nine entries: the eight written above plus .ranked-off.
  EXPECT_EQ(names_in(mods()).size(), 9u);
}

TEST_F(RankedMode, UnreadableManagedListSetsAsideEveryJar) {
  // An empty, non-JSON, non-array or mixed list, or none at all, counts as naming nothing, so
  // every jar is set aside.
  for (const char* list : {"", "not json", R"({"a":1})", R"(["vdh.jar", 5])", "<missing>"}) {
    SCOPED_TRACE(list);
    fs::remove_all(mods());
    if (std::string(list) != "<missing>") managed(list);
    write_file(mods() / "vdh.jar", "launcher's");
    write_file(mods() / "own.jar", "player's");
    ASSERT_TRUE(enter_ranked_mode(game()));
    EXPECT_EQ(names_in(off()), (std::set<std::string>{"vdh.jar", "own.jar"}));
    ASSERT_TRUE(leave_ranked_mode(game()));
    EXPECT_TRUE(fs::exists(mods() / "vdh.jar"));
    EXPECT_TRUE(fs::exists(mods() / "own.jar"));
  }
}

TEST_F(RankedMode, OptionsLinesAreNormalisedAndSavedPacksGoLast) {
  // CRLF line ends become LF, and the pack lines are removed wherever they stand.
  write_file(options(), "a\r\nresourcePacks:[\"x\"]\r\n\r\nb\r\nincompatibleResourcePacks:[]\r\n");
  ASSERT_TRUE(enter_ranked_mode(game()));
  EXPECT_EQ(read_file(off() / "packs.txt"), "resourcePacks:[\"x\"]\nincompatibleResourcePacks:[]");
  EXPECT_EQ(read_file(options()), "a\n\nb\n");
  // The game rewrites its settings and picks a pack meanwhile.
  write_file(options(), "a\nresourcePacks:[\"vanilla\"]\nc");
  ASSERT_TRUE(leave_ranked_mode(game()));
  // The game's own resourcePacks line is dropped, the saved lines go after the rest, and the file
  // ends with a line end.
  EXPECT_EQ(read_file(options()), "a\nc\nresourcePacks:[\"x\"]\nincompatibleResourcePacks:[]\n");
  EXPECT_FALSE(fs::exists(off() / "packs.txt"));
}

TEST_F(RankedMode, OptionsWithoutPacksAndMissingOptions) {
  write_file(options(), "fov:0.5\n");
  ASSERT_TRUE(enter_ranked_mode(game()));
  // Options without pack lines still give an empty packs.txt. Missing options give no packs.txt,
  // and leaving does not create options.txt.
  EXPECT_EQ(read_file(off() / "packs.txt"), "");
  ASSERT_TRUE(leave_ranked_mode(game()));
  EXPECT_EQ(read_file(options()), "fov:0.5\n");
  EXPECT_FALSE(fs::exists(off() / "packs.txt"));

  fs::remove(options());
  ASSERT_TRUE(enter_ranked_mode(game()));
  EXPECT_FALSE(fs::exists(off() / "packs.txt"));
  EXPECT_FALSE(fs::exists(options()));
  ASSERT_TRUE(leave_ranked_mode(game()));
  EXPECT_FALSE(fs::exists(options()));
}

TEST_F(RankedMode, LeavingWhenNeverRankedTouchesNothing) {
  write_file(options(), "resourcePacks:[\"x\"]\r\n");
  ASSERT_TRUE(leave_ranked_mode(game()));
  // Without .ranked-off, leaving does not even rewrite the line ends.
  EXPECT_EQ(read_file(options()), "resourcePacks:[\"x\"]\r\n");
  EXPECT_FALSE(fs::exists(off()));
}

TEST_F(RankedMode, ShadersAlreadyOffAreCopiedUnchanged) {
  write_file(oculus(), "enableShaders=false\n");
  ASSERT_TRUE(enter_ranked_mode(game()));
  EXPECT_EQ(read_file(oculus()), "enableShaders=false\n");
  EXPECT_EQ(read_file(off() / "oculus.properties"), "enableShaders=false\n");
  ASSERT_TRUE(leave_ranked_mode(game()));
  EXPECT_EQ(read_file(oculus()), "enableShaders=false\n");
  EXPECT_FALSE(fs::exists(off() / "oculus.properties"));
}

TEST_F(RankedMode, JarKeptByAnEarlierLeaveIsNeverOverwritten) {
  write_file(mods() / "minimap.jar", "version 1");
  ASSERT_TRUE(enter_ranked_mode(game()));
  // While the ranked game ran, the player put a newer copy into mods.
  write_file(mods() / "minimap.jar", "version 2");
  ASSERT_TRUE(leave_ranked_mode(game()));
  // Leaving never overwrites a jar already in mods; the set-aside copy stays in .ranked-off.
  EXPECT_EQ(read_file(mods() / "minimap.jar"), "version 2");
  EXPECT_EQ(read_file(off() / "minimap.jar"), "version 1");

  // The next ranked game sets version 2 aside; version 1 stays under a name no leave restores.
  ASSERT_TRUE(enter_ranked_mode(game()));
  EXPECT_EQ(read_file(off() / "minimap.jar"), "version 2");
  // The next enter renames the left-over copy with .kept, which no leave restores, before setting
  // version 2 aside.
  EXPECT_EQ(read_file(off() / "minimap.jar.kept"), "version 1");
  ASSERT_TRUE(enter_ranked_mode(game()));  // enter again: leave, then enter
  EXPECT_EQ(read_file(off() / "minimap.jar"), "version 2");
  EXPECT_EQ(read_file(off() / "minimap.jar.kept"), "version 1");
  ASSERT_TRUE(leave_ranked_mode(game()));
  EXPECT_EQ(read_file(mods() / "minimap.jar"), "version 2");
  EXPECT_EQ(read_file(off() / "minimap.jar.kept"), "version 1");
}

TEST_F(RankedMode, UnreadableOptionsFailsTheLeaveWithoutWriting) {
  write_file(options(), "lang:en_us\nresourcePacks:[\"x\"]\n");
  ASSERT_TRUE(enter_ranked_mode(game()));
  const std::string broken = "lang:en_us\nname:\xff\xfe\n";
  write_file(options(), broken);
  auto r = leave_ranked_mode(game());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_file(options()), broken);
  // The failed leave wrote neither options.txt nor packs.txt.
  EXPECT_EQ(read_file(off() / "packs.txt"), "resourcePacks:[\"x\"]");
  // Entering begins with a leave, so it fails the same way.
  EXPECT_FALSE(enter_ranked_mode(game()));
  EXPECT_EQ(read_file(options()), broken);
}

TEST_F(RankedMode, FailedRewriteLeavesTheOldFileWhole) {
  const std::string opts = "lang:en_us\nresourcePacks:[\"x\"]\n";
  // The options rewrite goes through this sibling file, so blocking it makes the rewrite fail.
  const fs::path tmp = game() / "options.txt.vdh-tmp";
  struct Case {
    const char* what;
    std::function<void()> block;
    const char* error;
  };
  const Case cases[] = {
      // The temporary sibling cannot be created: the write fails before the file is touched.
      {"no temporary file", [&] { fs::create_directories(tmp); }, "Is a directory (os error 21)"},
      // The disk fills up: the buffered bytes fail only when the file is closed.
      {"disk full", [&] { fs::create_symlink("/dev/full", tmp); }, "No space left on device (os error 28)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp);
    write_file(options(), opts);
    c.block();
    auto r = enter_ranked_mode(game());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
    EXPECT_EQ(read_file(options()), opts);
  }
}

TEST(RankedText, LinesAndShaders) {
  // Only \n ends a line: a \r before it is dropped, a lone \r stays, and a final \n adds no empty
  // line.
  EXPECT_EQ(split_lines(""), std::vector<std::string>{});
  EXPECT_EQ(split_lines("\n"), std::vector<std::string>{""});
  EXPECT_EQ(split_lines("a\r\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\rb\r"), std::vector<std::string>{"a\rb\r"});
  // Only lines starting exactly with either key are removed, case-sensitive and with no leading
  // space, whatever value follows.
  EXPECT_EQ(options_lines_without_packs("resourcePacks:[]\nx\n resourcePacks:[]\nincompatibleResourcePacks:\n"),
            (std::vector<std::string>{"x", " resourcePacks:[]"}));
  EXPECT_EQ(options_lines_without_packs("ResourcePacks:[]"), std::vector<std::string>{"ResourcePacks:[]"});
  EXPECT_EQ(disable_shaders_text("enableShaders=trueenableShaders=true"), "enableShaders=falseenableShaders=false");
  // Every occurrence is replaced, even back to back, but only the exact lowercase "true".
  EXPECT_EQ(disable_shaders_text("enableShaders=TRUE\nenableShaders=tru"), "enableShaders=TRUE\nenableShaders=tru");
}

}  // namespace
}  // namespace vdh::game
