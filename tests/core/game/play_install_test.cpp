// The whole play: the quick installation against the install mirror, then the game stand-in,
// started by the runtime that the installation unpacked.
#include <gtest/gtest.h>

#include "context/task_pool.hpp"
#include "fakes/game_standin.hpp"
#include "fakes/install_world.hpp"
#include "game/play.hpp"

namespace vdh::game {
namespace {

namespace fs = std::filesystem;
using fakes::read_file;
using fakes::write_file;

TEST(PlayWithInstall, RankedGameFromAFreshInstallation) {
  auto standin = fakes::game_standin();
  if (!standin) GTEST_SKIP() << "no JDK";
  fakes::MirrorOptions o;
  o.libraries = 2;
  o.assets = 2;
  o.forge_libraries = 1;
  o.forge_local_libraries = 1;
  o.natives = false;
  fakes::InstallWorld w(o);

  // The Forge profile runs the stand-in, served as its first library.
  const std::string standin_path = "vdh/test/game-standin/1/game-standin-1.jar";
  w.mirror.put("/maven/" + standin_path, read_file(standin->jar));
  Json profile = w.mirror.forge_profile();
  profile["mainClass"] = "GameStandIn";
  profile["libraries"].insert(profile["libraries"].begin(),
                              Json{{"name", "vdh.test:game-standin:1"},
                                   {"downloads", {{"artifact", {{"path", standin_path},
                                                                {"url", w.mirror.url("/maven/" + standin_path)},
                                                                {"sha1", ""}}}}}});
  w.mirror.set_forge_profile(profile);

  write_file(w.game() / "mods" / "players-own.jar", "own");
  write_file(w.game() / "options.txt", "lang:en_us\nresourcePacks:[\"vanilla\",\"file/x.zip\"]\n");
  // A session must be present, or play fails with "not logged in" before any work. Its token and
  // uuid are what the command line is checked for below.
  w.launcher->session.with([](std::optional<Session>& s) { s = Session{"service", "mc-token", "uuid-7", "Alex"}; });

  PlayArgs args;
  args.ranked = true;
  args.host = "ranked.example.org";
  args.port = 25600;
  auto r = play(w.app, *w.launcher, args);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_TRUE(w.app.wait_for_event("game-exit"));
  // Draining the shared pool lets the tasks that outlive the game finish before the files it left
  // are read.
  TaskPool::shared().drain();
  EXPECT_EQ(w.app.events_named("game-exit")[0].payload, Json(0));
  EXPECT_FALSE(w.launcher->running.load());

  const fs::path seen = w.game() / "standin-seen";
  // The player's own jar is absent from what the ranked game saw. Only .ranked-off, the managed
  // list and the mirror's mods were there.
  EXPECT_EQ(read_file(seen / "mods.txt"), ".ranked-off\n.vdh-managed.json\nmirror-mod-0.jar\nmirror-mod-1.jar");
  EXPECT_EQ(read_file(seen / "options.txt"), "lang:en_us\n");
  std::string cmdline = read_file(seen / "args");
  // The explicit length is needed because the literal holds NULs and would otherwise end at the
  // first one: 6 + 1 + 6 + 1 = 14, and at 61 13 + 1 + 8 + 1 = 23.
  EXPECT_NE(cmdline.find(std::string("--uuid\0uuid-7\0", 14)), std::string::npos);
  EXPECT_NE(cmdline.find(std::string("--accessToken\0mc-token\0", 23)), std::string::npos);
  // After the exit, ranked mode has been left, so the jar and the resourcePacks line are back byte
  // for byte.
  EXPECT_EQ(read_file(w.game() / "mods" / "players-own.jar"), "own");
  EXPECT_EQ(read_file(w.game() / "options.txt"), "lang:en_us\nresourcePacks:[\"vanilla\",\"file/x.zip\"]\n");
}

}  // namespace
}  // namespace vdh::game
