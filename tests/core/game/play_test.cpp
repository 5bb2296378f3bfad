// play with a real child process: the game stand-in (fakes/game_standin.hpp) run from where the
// profile jar of the installation goes.
#include "game/play.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/small_commands.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/game_standin.hpp"
#include "fakes/test_support.hpp"
#include "game/ranked_mode.hpp"
#include "game/launch_args.hpp"
#include "platform/private_file.hpp"
#include "platform/process.hpp"

namespace vdh::game {
namespace {

namespace fs = std::filesystem;
using fakes::read_file;
using fakes::write_file;
using namespace std::chrono_literals;

// Lets a test look at the folder at the moment an event goes out.
class SnapshotAppHandle : public fakes::FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;
  // Called before the event is forwarded and recorded, so a test can look at the game folder
  // exactly as it is when play emits, before any waiter sees the event.
  std::function<void(std::string_view)> on_emit;
  Result<void> emit(std::string_view event, const Json& payload) override {
    if (on_emit) on_emit(event);
    return FakeAppHandle::emit(event, payload);
  }
};

// Splits the file at NUL bytes; each NUL ends one argument, so "a\0b\0" gives {"a", "b"}. Text
// after the last NUL is dropped, and an empty file gives an empty list.
std::vector<std::string> read_cmdline(const fs::path& file) {
  std::string raw = read_file(file);
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (auto nul = raw.find('\0'); nul != std::string::npos; nul = raw.find('\0', pos)) {
    out.push_back(raw.substr(pos, nul - pos));
    pos = nul + 1;
  }
  return out;
}

// Polls every 5 ms and returns false once the deadline has passed without the file appearing.
bool wait_for_file(const fs::path& file, std::chrono::milliseconds timeout = 30s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

Json fixture(const std::string& name) { return Json::parse(read_file(fs::path(VDH_FIXTURES_DIR) / name)); }

// Small version files whose main class is the stand-in.
Json small_vanilla() {
  // The quick play arguments sit behind the is_quick_play_multiplayer feature rule. They appear
  // only when a host is given, as DefaultOptionsAndPortWithoutHost shows by their absence.
  return Json::parse(R"({
    "assetIndex": {"id": "5"},
    "arguments": {"game": [
      {"rules": [{"action": "allow", "features": {"is_quick_play_multiplayer": true}}],
       "value": ["--quickPlayMultiplayer", "${quickPlayMultiplayer}"]}]}
  })");
}
// The classpath placeholder becomes the profile jar alone here, and ${game_directory} comes out as
// "." in the expected command line.
Json small_forge() {
  return Json::parse(R"({"id": "vdh-test-forge", "mainClass": "GameStandIn",
                         "arguments": {"jvm": ["-Xshare:auto", "-cp", "${classpath}"], "game": ["--gameDir", "${game_directory}"]}})");
}

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    // Returning early via GTEST_SKIP still runs TearDown, which only touches the launcher and the
    // pool.
    if (!standin_) GTEST_SKIP() << "no JDK";
    fs::create_directories(game_);
    use_documents(small_vanilla(), small_forge());
  }

  void TearDown() override {
    // A game still running is stopped, so no task outlives the test.
    if (st_->running.load()) {
      std::size_t exits = app_.events_named("game-exit").size();
      stop_game(*st_);
      app_.wait_for_event("game-exit", exits + 1);
    }
    pool_.drain();
  }

  void use_documents(Json vanilla, Json forge) {
    installed_ = {game_, java(), std::move(vanilla), std::move(forge), Json::object()};
    std::string id = installed_.forge["id"];
    fs::create_directories(game_ / "versions" / id);
    fs::copy_file(standin_->jar, game_ / "versions" / id / (id + ".jar"),
                  fs::copy_options::overwrite_existing);
  }

  const fs::path& java() const { return standin_->java; }

  void control(const std::string& properties) { write_file(game_ / "standin.control", properties); }

  // What play does once the installation is there; the test holds the slot as play would.
  Result<void> launch(const PlayArgs& args = {}) {
    // play claims the running slot before installing, and launch_installed clears it when the game
    // ends or fails to start. Tests that skip this helper set it by hand.
    st_->running = true;
    return launch_installed(app_, *st_, installed_, session_, args, pool_);
  }

  // The payload of the n-th "game-exit" (1-based), once it has come.
  Json exit_payload(std::size_t n = 1) {
    EXPECT_TRUE(app_.wait_for_event("game-exit", n));
    auto exits = app_.events_named("game-exit");
    // When fewer exits came, a marker string is returned so the comparison fails instead of
    // indexing past the end.
    return exits.size() >= n ? exits[n - 1].payload : Json("no game-exit");
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : app_.events()) names.push_back(e.name);
    return names;
  }

  std::optional<fakes::GameStandIn> standin_ = fakes::game_standin();
  fakes::TempDir tmp_{"vdh-play"};
  fs::path game_ = tmp_ / "game";
  fs::path seen_ = game_ / "standin-seen";
  fs::path log_ = game_ / "logs" / "launcher-game.log";
  SnapshotAppHandle app_{tmp_ / "data"};
  std::unique_ptr<Launcher> st_ = fakes::make_launcher(fakes::settings_for("https://127.0.0.1:9"));
  Session session_{"service-token", "mc-access-token", "0123456789abcdef0123456789abcdef", "Steve_99"};
  install::InstallResult installed_;
  TaskPool pool_;  // last: drained and gone before the rest
};

TEST_F(Play, RealVersionFilesGiveTheGameItsCommandLine) {
  Json forge = fixture("forge-1.20.1-47.1.46.json");
  forge["mainClass"] = "GameStandIn";
  use_documents(fixture("1.21.1.json"), forge);
  PlayArgs args;
  args.host = "play.example.org";
  args.join = "AbCd1234";
  Opts opts;
  // ram = 1 comes out as -Xmx2G, while no opts at all give -Xmx4G in the next test.
  opts.ram = 1;
  opts.width = 854;
  opts.height = 480;
  opts.fullscreen = true;
  opts.tutorial = true;
  args.opts = opts;
  ASSERT_TRUE(launch(args));
  EXPECT_EQ(exit_payload(), Json(0));

  auto argv = read_cmdline(seen_ / "args");
  ASSERT_GT(argv.size(), 10u);
  EXPECT_EQ(argv[0], java().string());
  EXPECT_EQ(argv[1], "-Xmx2G");
  EXPECT_EQ(argv[2], "-Dvardenholt.tutorial=true");
  EXPECT_EQ(argv[3], "-Dvardenholt.join=AbCd1234");
  // The launcher's own JVM options sit directly after the java path, before anything the version
  // documents contribute.
  EXPECT_EQ(argv[4], "-Djava.library.path=" + (game_ / "natives").string());
  EXPECT_EQ(argv.back(), "--fullscreen");
  auto at = [&](const std::string& a) { return std::find(argv.begin(), argv.end(), a); };
  ASSERT_NE(at("--quickPlayMultiplayer"), argv.end());
  // Without a port, 25565 is appended to the host.
  EXPECT_EQ(*(at("--quickPlayMultiplayer") + 1), "play.example.org:25565");
  ASSERT_NE(at("--width"), argv.end());
  EXPECT_EQ(*(at("--width") + 1), "854");
  EXPECT_EQ(*(at("--height") + 1), "480");
  EXPECT_EQ(*(at("--username") + 1), "Steve_99");
  EXPECT_EQ(*(at("--accessToken") + 1), "mc-access-token");
  EXPECT_LT(at("GameStandIn"), at("--username"));
  // --fullscreen comes after every game argument of the forge document, even after its --fml
  // options.
  EXPECT_LT(at("--fml.mcpVersion"), at("--fullscreen"));
  // Forge's libraries first, the profile jar (the stand-in itself) last.
  std::string cp = *(at("-cp") + 1);
  const std::string libs = (game_ / "libraries").string();
  EXPECT_TRUE(cp.starts_with(libs + "/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:")) << cp;
  EXPECT_TRUE(cp.ends_with(":" + (game_ / "versions" / "1.20.1-forge-47.1.46" / "1.20.1-forge-47.1.46.jar").string()));
  // The JVM's own complaint about Forge's module options went to the log through stderr.
  EXPECT_NE(read_file(log_).find("Unknown module: cpw.mods.securejarhandler"), std::string::npos);
}

TEST_F(Play, DefaultOptionsAndPortWithoutHost) {
  PlayArgs args;
  args.port = 25570;  // ignored without a host
  ASSERT_TRUE(launch(args));
  EXPECT_EQ(exit_payload(), Json(0));
  auto argv = read_cmdline(seen_ / "args");
  // The whole command line: the default heap option, then the small forge document's jvm and game
  // arguments with the profile jar as the only classpath entry. No quick play pair appears,
  // because no host was given.
  EXPECT_EQ(argv, (std::vector<std::string>{java().string(), "-Xmx4G", "-Xshare:auto", "-cp",
                                            (game_ / "versions" / "vdh-test-forge" / "vdh-test-forge.jar").string(),
                                            "GameStandIn", "--gameDir", "."}));
}

TEST_F(Play, LogHoldsBothStreamsByteForByteAndEventsComeInOrder) {
  write_file(log_, "the previous game's log\n");
  control("streams=true\ncode=3\n");
  ASSERT_TRUE(launch());
  EXPECT_EQ(exit_payload(), Json(3));
  pool_.drain();  // the log reader may end just after the watcher
  // Stdout and stderr interleave as written, including bytes that are not UTF-8, a CR before LF, a
  // line finished after a pause, and 20000 bytes with no line end at all.
  std::string expected = "stand-in game starting\n"
                         "stderr: first warning\n"
                         "bad \xff\xfe \xc3(\n"
                         "stderr: windows line end\r\n"
                         "no line end yet... now\n" +
                         std::string(20000, 'x');
  EXPECT_EQ(read_file(log_), expected);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"game-started", "game-exit"}));
  // game-started carries a null payload.
  EXPECT_TRUE(app_.events()[0].payload.is_null());
  EXPECT_FALSE(st_->running.load());

  // The game holds the log only as its standard error, not the launcher's own handle too.
  std::vector<std::string> log_fds;
  std::istringstream fds(read_file(seen_ / "fds.txt"));
  // fds.txt holds pairs of descriptor and target. Exactly one descriptor, 2, may resolve to the
  // log's canonical path.
  for (std::string fd, target; fds >> fd >> target;)
    if (target == fs::canonical(log_).string()) log_fds.push_back(fd);
  EXPECT_EQ(log_fds, std::vector<std::string>{"2"});
}

// The command line is readable by every local user; the token must only be in a file that is
// the player's alone, and that file goes as soon as the game runs.
TEST_F(Play, TheArgumentsGoThroughAPrivateFileGoneOnceTheGameRuns) {
  Json forge = fixture("forge-1.20.1-47.1.46.json");
  forge["mainClass"] = "GameStandIn";
  use_documents(fixture("1.21.1.json"), forge);
  control("voicechat=1\nend=wait\n");
  ASSERT_TRUE(launch());
  ASSERT_TRUE(wait_for_file(seen_ / "ready"));
  auto raw = read_cmdline(seen_ / "cmdline");
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[0], java().string());
  ASSERT_TRUE(raw[1].starts_with("@"));
  EXPECT_EQ(read_file(seen_ / "cmdline").find("mc-access-token"), std::string::npos);
  auto argv = read_cmdline(seen_ / "args");
  auto token = std::find(argv.begin(), argv.end(), "--accessToken");
  ASSERT_NE(token, argv.end());
  EXPECT_EQ(*(token + 1), "mc-access-token");

  // The game has printed a line: it runs, and the file and its folder are gone.
  const fs::path file = raw[1].substr(1);
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (fs::exists(file.parent_path()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(fs::exists(file.parent_path()));
  // No exit yet, so the file was removed while the game ran, not when it ended.
  EXPECT_TRUE(app_.events_named("game-exit").empty()) << "the game still runs";
}

// What the real Java launcher makes of the file is exactly the list it was written from.
TEST_F(Play, TheArgumentFileReadsBackExactlyInTheJavaLauncher) {
  // Each entry stresses the argument file's quoting: spaces, tabs, quotes, backslashes, line ends,
  // '#', a leading '@', an empty string and non-ASCII bytes.
  const std::vector<std::string> tricky = {
      "plain", "with space", "two  spaces ", " lead", "tab\there", "form\ffeed", "quote\"d", "\"", "single'quote",
      "'", "back\\slash", "trailing\\", "\\\\server\\share", "\\\"", "\\n is not a line end", "line\nend",
      "cr\rlf\r\n", "#hash", "a # b", "@not-a-file", "", "caf\xC3\xA9", "$HOME `id`", "-Dx=1",
  };
  LaunchArgs args = {"-cp", (game_ / "standin.jar").string(), "GameStandIn"};
  args.insert(args.end(), tricky.begin(), tricky.end());
  fs::copy_file(standin_->jar, game_ / "standin.jar");
  auto file = platform::write_private_file("game-arguments", java_argument_file(args));
  ASSERT_TRUE(file) << file.error().text();
  platform::ProcessSpec spec;
  spec.program = java();
  spec.args = {"@" + file->string()};
  spec.cwd = game_;
  auto child = platform::Process::spawn(spec);
  ASSERT_TRUE(child) << child.error().text();
  auto status = (*child)->wait();
  // Removed before the asserts so a failing status leaves no private file behind.
  platform::remove_private_file(*file);
  ASSERT_TRUE(status && status->code == 0);
  EXPECT_EQ(read_cmdline(seen_ / "main-args"), tricky);
  // The stand-in's own reading, which the other tests look at, agrees.
  std::vector<std::string> whole = {java().string()};
  whole.insert(whole.end(), args.begin(), args.end());
  EXPECT_EQ(read_cmdline(seen_ / "args"), whole);
}

TEST(PrivateFile, OnlyThisUserCanReachIt) {
  auto file = platform::write_private_file("game-arguments", "--accessToken\nsecret\n");
  ASSERT_TRUE(file) << file.error().text();
  EXPECT_EQ(read_file(*file), "--accessToken\nsecret\n");
  // The file is owner read and write only, and its folder is owner only.
  EXPECT_EQ(fs::status(*file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file->parent_path()).permissions(), fs::perms::owner_all);
  auto again = platform::write_private_file("game-arguments", "x");
  ASSERT_TRUE(again);
  // Each call makes a new folder, so removing one file's folder never takes another's.
  EXPECT_NE(again->parent_path(), file->parent_path()) << "a folder of its own each time";
  for (const auto& f : {*file, *again}) {
    platform::remove_private_file(f);
    EXPECT_FALSE(fs::exists(f.parent_path()));
    platform::remove_private_file(f);  // already gone: nothing happens
  }
}

TEST_F(Play, ExitCodes) {
  // Exit codes pass through unchanged as the game-exit payload. n counts exits over the loop
  // because each launch adds one.
  const std::pair<const char*, Json> cases[] = {{"code=0\n", 0}, {"code=1\n", 1}, {"code=255\n", 255}};
  std::size_t n = 0;
  for (const auto& [props, payload] : cases) {
    control(props);
    ASSERT_TRUE(launch()) << props;
    EXPECT_EQ(exit_payload(++n), payload) << props;
    EXPECT_FALSE(st_->running.load());
  }
}

TEST_F(Play, DeathBySignalHasNoExitCode) {
  control("end=crash\n");
  ASSERT_TRUE(launch());
  // A game killed by a signal has no exit code, so the payload is null.
  EXPECT_EQ(exit_payload(), Json(nullptr));
  EXPECT_FALSE(st_->running.load());
}

TEST_F(Play, StopGameDuringTheGame) {
  control("end=wait\n");
  ASSERT_TRUE(launch());
  ASSERT_TRUE(wait_for_file(seen_ / "ready"));
  EXPECT_TRUE(app_.events_named("game-exit").empty());
  stop_game(*st_);
  EXPECT_EQ(exit_payload(), Json(nullptr));
  EXPECT_FALSE(st_->running.load());
  // A stop that was carried out is not left pending for the next game.
  EXPECT_FALSE(st_->stop.pending());
}

TEST_F(Play, StopGameDuringPreparationStopsTheGameOnceStarted) {
  control("end=wait\n");
  // stop_game is called while the slot is held but no game runs yet. The request is kept and
  // carried out as soon as the game has started, after game-started has gone out.
  st_->running = true;
  stop_game(*st_);  // while play is still installing
  ASSERT_TRUE(launch_installed(app_, *st_, installed_, session_, {}, pool_));
  EXPECT_EQ(exit_payload(), Json(nullptr));
  EXPECT_EQ(event_names(), (std::vector<std::string>{"game-started", "game-exit"}));
  EXPECT_FALSE(st_->stop.pending());
}

TEST_F(Play, SecondPlayWhileOneRunsAnswersNull) {
  control("end=wait\n");
  ASSERT_TRUE(launch());
  ASSERT_TRUE(wait_for_file(seen_ / "ready"));
  st_->session.with([](std::optional<Session>& s) { s.reset(); });  // not even the session is looked at
  PlayArgs again;
  again.host = "other.example.org";
  // While a game runs, another play succeeds without doing anything: no second game-started, and
  // the slot stays held.
  EXPECT_TRUE(play(app_, *st_, again));
  // The join code is checked before the slot.
  again.join = "abc";
  auto bad = play(app_, *st_, again);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "bad game code");
  EXPECT_EQ(app_.events_named("game-started").size(), 1u);
  EXPECT_TRUE(st_->running.load());
}

TEST_F(Play, FailedPlayDropsItsPendingStop) {
  st_->running = true;
  stop_game(*st_);  // asked for while this play prepared
  // Spawning fails with the system's error text, because this java path does not exist.
  installed_.java = game_ / "jre17" / "bin" / "java";  // gone since the installation
  PlayArgs ranked;
  ranked.ranked = true;
  write_file(game_ / "mods" / "own.jar", "player's");
  auto r = launch_installed(app_, *st_, installed_, session_, ranked, pool_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "No such file or directory (os error 2)");
  EXPECT_FALSE(st_->running.load());
  EXPECT_FALSE(st_->stop.pending());
  EXPECT_TRUE(fs::exists(game_ / "mods" / ".ranked-off" / "own.jar"));  // ranked mode stays applied
  // A failed start emits no event at all.
  EXPECT_TRUE(app_.events().empty());

  // The next game is not stopped by it; its unranked play puts the jar back.
  installed_.java = java();
  control("code=5\n");
  ASSERT_TRUE(launch());
  EXPECT_EQ(exit_payload(), Json(5));
  EXPECT_TRUE(fs::exists(game_ / "mods" / "own.jar"));
}

TEST_F(Play, VoicechatDisconnectEndsOnlyAGameWithAServer) {
  // The line comes five times, 200 ms apart; then the game exits with 7 by itself.
  control("voicechat=5\ncode=7\n");
  ASSERT_TRUE(launch());
  // Without a host, the voicechat line does not end the game; it runs until its own exit code 7.
  EXPECT_EQ(exit_payload(1), Json(7));

  PlayArgs with_host;
  with_host.host = "match.example.org";
  with_host.port = 25600;
  ASSERT_TRUE(launch(with_host));
  // With a host, the disconnect line makes the launcher stop the game, so the exit has no code.
  // The line still reaches the log.
  EXPECT_EQ(exit_payload(2), Json(nullptr));
  pool_.drain();
  EXPECT_NE(read_file(log_).find("[voicechat] Disconnecting voicechat\n"), std::string::npos);
}

TEST_F(Play, RankedGameSeesOnlyManagedModsAndEverythingIsBackBeforeGameExit) {
  write_file(game_ / "mods" / ".vdh-managed.json", R"(["vardenholt-core.jar","vdh-ui.jar"])");
  write_file(game_ / "mods" / "vardenholt-core.jar", "core");
  write_file(game_ / "mods" / "vdh-ui.jar", "ui");
  write_file(game_ / "mods" / "minimap.jar", "minimap");
  write_file(game_ / "mods" / "shaders-mod.jar", "oculus");
  const std::string options = "version:3465\nfov:0.5\nresourcePacks:[\"vanilla\",\"file/Faithful.zip\"]\n";
  const std::string shaders = "shaderPack=BSL.zip\nenableShaders=true\n";
  write_file(game_ / "options.txt", options);
  write_file(game_ / "config" / "oculus.properties", shaders);
  write_file(game_ / "resourcepacks" / "Faithful.zip", "pack");

  struct Seen {
    std::string options, shaders;
    bool minimap = false;
  } at_exit;
  // Recorded at the moment game-exit is emitted, which proves ranked mode was left before the
  // event went out.
  app_.on_emit = [&](std::string_view event) {
    if (event != "game-exit") return;
    at_exit.options = read_file(game_ / "options.txt");
    at_exit.shaders = read_file(game_ / "config" / "oculus.properties");
    at_exit.minimap = fs::exists(game_ / "mods" / "minimap.jar");
  };

  PlayArgs args;
  args.ranked = true;
  args.host = "ranked.example.org";
  ASSERT_TRUE(launch(args));
  EXPECT_EQ(exit_payload(), Json(0));

  // Only the managed jars, the list and the .ranked-off folder were in mods while the ranked game
  // ran.
  EXPECT_EQ(read_file(seen_ / "mods.txt"), ".ranked-off\n.vdh-managed.json\nvardenholt-core.jar\nvdh-ui.jar");
  EXPECT_EQ(read_file(seen_ / "options.txt"), "version:3465\nfov:0.5\n");
  // The ranked game saw shaders switched off and no resourcePacks line.
  EXPECT_EQ(read_file(seen_ / "oculus.properties"), "shaderPack=BSL.zip\nenableShaders=false\n");

  EXPECT_EQ(at_exit.options, options);
  EXPECT_EQ(at_exit.shaders, shaders);
  EXPECT_TRUE(at_exit.minimap);
  EXPECT_EQ(read_file(game_ / "mods" / "minimap.jar"), "minimap");
  EXPECT_EQ(read_file(game_ / "mods" / "shaders-mod.jar"), "oculus");
  // Leaving removed the saved pack lines once they were written back.
  EXPECT_FALSE(fs::exists(game_ / "mods" / ".ranked-off" / "packs.txt"));
}

TEST_F(Play, UnrankedPlayLeavesRankedModeFirst) {
  write_file(game_ / "mods" / "own.jar", "player's");
  write_file(game_ / "options.txt", "fov:0.5\nresourcePacks:[\"x\"]\n");
  // Ranked mode is already entered here. An unranked launch leaves it first, so the game sees
  // own.jar back and the pack line restored, while the emptied .ranked-off folder stays.
  ASSERT_TRUE(enter_ranked_mode(game_));
  ASSERT_TRUE(launch());
  EXPECT_EQ(exit_payload(), Json(0));
  EXPECT_EQ(read_file(seen_ / "mods.txt"), ".ranked-off\nown.jar");
  EXPECT_EQ(read_file(seen_ / "options.txt"), "fov:0.5\nresourcePacks:[\"x\"]\n");
}

TEST_F(Play, CheckedBeforeAnyWork) {
  PlayArgs args;
  args.join = "abc";
  // The join code is checked first; nothing is claimed and no event goes out.
  auto bad = play(app_, *st_, args);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "bad game code");
  EXPECT_FALSE(st_->running.load());

  args.join = "aB3dE6gH";  // a good code; no session yet
  auto out = play(app_, *st_, args);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "not logged in");
  EXPECT_FALSE(st_->running.load());
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(Play, FailedEmissionFreesTheSlotAndStartsNoWatcher) {
  control("code=0\n");
  // With emit failing, launch returns that error and frees the slot, and no watcher reports an
  // exit later.
  app_.fail_emit(true);
  auto r = launch();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "event emission failed");
  EXPECT_FALSE(st_->running.load());
  pool_.drain();  // the log reader ends with the game
  app_.fail_emit(false);
  EXPECT_TRUE(app_.events().empty());
}

}  // namespace
}  // namespace vdh::game
