/*
 * Tests move_game, which asks the app handle for a folder, moves the game into a "Vardenholt"
 * folder inside it and records that base in location.txt in the data folder. The fixture lays out
 * a data folder with a game folder and a jre17 runtime, and each test scripts the picker's answer
 * with script_pick. Cases cover a move followed by a second one away from the chosen base, a
 * cancelled pick, refusals, an existing empty target, waiting for the installation lock, an
 * unwritable data folder and a move to another file system. copy_dir_all is tested on its own at
 * the end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "app/move_game.hpp"
#include "context/base_dir.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/test_support.hpp"

namespace fs = std::filesystem;

namespace vdh {
namespace {

using fakes::read_file;
using fakes::write_file;

class MoveGameTest : public ::testing::Test {
 protected:
  // Each file has its own content, so after a move the tests can tell which file landed where.
  MoveGameTest() : app(tmp / "data"), st(fakes::make_launcher(fakes::settings_for("https://127.0.0.1:9"))) {
    write_file(tmp / "data" / "game" / "mods" / "a.jar", "mod");
    write_file(tmp / "data" / "game" / "options.txt", "fov:90");
    write_file(tmp / "data" / "jre17" / "bin" / "java", "java");
  }
  fakes::TempDir tmp;
  fakes::FakeAppHandle app;
  std::unique_ptr<Launcher> st;
};

TEST_F(MoveGameTest, MovesGameAndJavaAndRecordsTheTarget) {
  fs::create_directories(tmp / "drive");
  app.script_pick(tmp / "drive");
  auto r = move_game(app, *st);
  ASSERT_TRUE(r) << r.error().text();
  // The picked folder gets a Vardenholt subfolder, and the command resolves to its game folder as
  // a JSON string.
  fs::path target = tmp / "drive" / "Vardenholt";
  EXPECT_EQ(*r, Json((target / "game").string()));
  EXPECT_EQ(read_file(target / "game" / "mods" / "a.jar"), "mod");
  EXPECT_EQ(read_file(target / "jre17" / "bin" / "java"), "java");
  EXPECT_EQ(read_file(tmp / "data" / "location.txt"), target.string());
  // The old game folder is gone, though the data folder stays.
  EXPECT_FALSE(fs::exists(tmp / "data" / "game"));
  EXPECT_TRUE(fs::exists(tmp / "data"));  // still holds location.txt
  // game_base_dir now reads the new base back from location.txt.
  EXPECT_EQ(*game_base_dir(app), target);

  // A later move from the chosen base removes that base once it is empty.
  fs::create_directories(tmp / "second");
  app.script_pick(tmp / "second");
  auto again = move_game(app, *st);
  ASSERT_TRUE(again) << again.error().text();
  // Nothing is left in the first base after the second move, so it is removed.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(read_file(tmp / "data" / "location.txt"), (tmp / "second" / "Vardenholt").string());
  // location.txt is written through a .tmp file, which must not be left behind.
  EXPECT_FALSE(fs::exists(tmp / "data" / "location.txt.tmp"));
}

TEST_F(MoveGameTest, CancelledPickerChangesNothingEvenWhileAGameRuns) {
  // Even with a game marked running, a cancelled pick resolves to null rather than an error, and
  // the game stays in place.
  st->running = true;
  app.script_pick(std::nullopt);
  auto r = move_game(app, *st);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(fs::exists(tmp / "data" / "game" / "mods" / "a.jar"));
}

TEST_F(MoveGameTest, Refusals) {
  // A non-empty Vardenholt folder under full makes that pick hit the "isn't empty" case.
  fs::create_directories(tmp / "full" / "Vardenholt" / "x");
  fs::create_directories(tmp / "inside-link");
  // A link from outside that points at the game folder still counts as inside it.
  fs::create_symlink(tmp / "data" / "game", tmp / "inside-link" / "to-game");
  struct Case {
    fs::path pick;
    bool running;
    std::string error;
  } cases[] = {
      {tmp / "drive", true, "close the game first"},
      {tmp / "data" / "game", false, "pick a folder outside the current game folder"},
      {tmp / "data", false, "pick a folder outside the current game folder"},
      {tmp / "inside-link" / "to-game", false, "pick a folder outside the current game folder"},
      {tmp / "full", false, (tmp / "full" / "Vardenholt").string() + " isn't empty"},
  };
  for (const auto& c : cases) {
    st->running = c.running;
    app.script_pick(c.pick);
    auto r = move_game(app, *st);
    ASSERT_FALSE(r) << c.pick;
    EXPECT_EQ(r.error().text(), c.error);
    EXPECT_TRUE(fs::exists(tmp / "data" / "game" / "mods" / "a.jar"));
    // A refusal moves nothing and records no location.
    EXPECT_FALSE(fs::exists(tmp / "data" / "location.txt"));
  }
  // A target whose parent is the current base (a "Vardenholt" base picked by its parent).
  write_file(tmp / "data" / "location.txt", (tmp / "p" / "Vardenholt").string());
  fs::create_directories(tmp / "p" / "Vardenholt" / "game");
  app.script_pick(tmp / "p");
  // Picking p would make p/Vardenholt the target, which is the current base itself.
  EXPECT_EQ(move_game(app, *st).error().text(), "pick a folder outside the current game folder");
}

TEST_F(MoveGameTest, AnExistingEmptyTargetIsUsed) {
  // An empty Vardenholt folder that already exists is used rather than refused.
  fs::create_directories(tmp / "drive" / "Vardenholt");
  app.script_pick(tmp / "drive");
  ASSERT_TRUE(move_game(app, *st));
  EXPECT_TRUE(fs::exists(tmp / "drive" / "Vardenholt" / "game" / "options.txt"));
}

TEST_F(MoveGameTest, WaitsForTheInstallationLockAndChecksTheGameAgain) {
  fs::create_directories(tmp / "drive");
  app.script_pick(tmp / "drive");
  // Holding the lock makes move_game block after the pick; 100 ms later it must still be waiting.
  st->install_lock.lock();
  std::optional<Result<Json>> result;
  std::thread mover([&] { result = move_game(app, *st); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(result.has_value());
  st->running = true;  // a play claimed the game while the move waited
  st->install_lock.unlock();
  mover.join();
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(*result);
  // Running is checked again once the lock is taken, so the late game refuses the move and nothing
  // moves.
  EXPECT_EQ(result->error().text(), "close the game first");
  EXPECT_TRUE(fs::exists(tmp / "data" / "game" / "options.txt"));
  // try_lock succeeding shows move_game released the lock on the refusal path.
  EXPECT_TRUE(st->install_lock.try_lock());
}

TEST_F(MoveGameTest, UnwritableDataFolderKeepsTheOldLocation) {
  fs::create_directories(tmp / "drive");
  app.script_pick(tmp / "drive");
  fs::create_directories(tmp / "data" / "location.txt.tmp" / "blocker");  // cannot be written as a file
  auto r = move_game(app, *st);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  // The write of the temporary file fails, the error kind is Io, and no location.txt appears.
  EXPECT_FALSE(fs::exists(tmp / "data" / "location.txt"));
}

// A folder on another file system than the temporary folder, removed afterwards.
class OtherVolume {
 public:
  // /dev/shm counts only when its device number differs from the temporary folder's; otherwise the
  // new folder is removed and path_ stays empty, which makes the test skip.
  OtherVolume() {
    std::error_code ec;
    if (!fs::is_directory("/dev/shm", ec)) return;
    std::string tmpl = "/dev/shm/vdh-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so tmpl then names the created folder.
    if (!mkdtemp(tmpl.data())) return;
    struct stat a{}, b{};
    if (::stat(tmpl.c_str(), &a) == 0 && ::stat(fs::temp_directory_path().c_str(), &b) == 0 && a.st_dev != b.st_dev)
      path_ = tmpl;
    else
      fs::remove_all(tmpl, ec);
  }
  ~OtherVolume() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Across file systems the game folder is copied and then removed, while jre17 is neither copied
// nor kept at the source.
TEST_F(MoveGameTest, AcrossVolumesTheGameIsCopiedAndJavaIsDropped) {
  OtherVolume other;
  if (other.path().empty()) GTEST_SKIP() << "no second file system to move to";
  app.script_pick(other.path());
  auto r = move_game(app, *st);
  ASSERT_TRUE(r) << r.error().text();
  fs::path target = other.path() / "Vardenholt";
  EXPECT_EQ(*r, Json((target / "game").string()));
  EXPECT_EQ(read_file(target / "game" / "mods" / "a.jar"), "mod");
  EXPECT_EQ(read_file(target / "game" / "options.txt"), "fov:90");
  EXPECT_FALSE(fs::exists(tmp / "data" / "game")) << "the source is removed once the copy is complete";
  EXPECT_FALSE(fs::exists(target / "jre17")) << "the Java runtime is never copied";
  EXPECT_FALSE(fs::exists(tmp / "data" / "jre17"));
  EXPECT_EQ(read_file(tmp / "data" / "location.txt"), target.string());
}

// The link is copied as a regular file holding its target's content; a missing source fails with
// the operating system's text for error 2.
TEST(CopyDirAll, CopiesTreesAndLinksAsFiles) {
  fakes::TempDir tmp;
  write_file(tmp / "src" / "a" / "b.txt", "b");
  write_file(tmp / "src" / "c.txt", "c");
  fs::create_symlink(tmp / "src" / "c.txt", tmp / "src" / "link");
  ASSERT_TRUE(copy_dir_all(tmp / "src", tmp / "dst"));
  EXPECT_EQ(read_file(tmp / "dst" / "a" / "b.txt"), "b");
  EXPECT_FALSE(fs::is_symlink(tmp / "dst" / "link"));
  EXPECT_EQ(read_file(tmp / "dst" / "link"), "c");
  auto missing = copy_dir_all(tmp / "nope", tmp / "dst2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vdh
