// fake-services as the launcher sees it: signed in through the stand-ins, every page request
// sent through the launcher's own HTTP client, and the game stand-in playing the match
// against the service's host.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <future>

#include "auth/commands.hpp"
#include "context/settings.hpp"
#include "fakes/auth_sign_in.hpp"
#include "fakes/fake_services.hpp"
#include "fakes/test_support.hpp"
#include "update/commands.hpp"

namespace vdh {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Shortens every phase of the fake match so a whole match runs in about a second; all values are
// in milliseconds. The accept window stays long, so the test has time to accept before the offer
// expires.
fakes::MatchOptions quick() {
  fakes::MatchOptions o;
  o.offer_after_ms = 100;
  o.accept_window_ms = 3000;
  o.others_accept_ms = 100;
  o.vote_ms = 300;
  o.host_after_ms = 100;
  o.game_ms = 400;
  o.end_grace_ms = 200;
  o.lobby_countdown_ms = 200;
  o.tick_ms = 10;
  return o;
}

class FakeServicesTest : public ::testing::Test {
 protected:
  // The order matters. The endpoints file exists only after FakeServices is constructed. Its text
  // is applied as overrides to the default settings, and only then can the launcher be built and
  // signed in.
  void SetUp() override {
    fakes::FakeServicesOptions o;
    o.state_dir = tmp.path() / "state";
    o.match = quick();
    o.mirror.assets = 2;
    o.mirror.libraries = 1;
    o.game_standin_jar = VDH_GAME_STANDIN_JAR;
    services = std::make_unique<fakes::FakeServices>(o);
    auto text = fakes::read_file(services->endpoints_file());
    auto settings = Settings::from_overrides(Settings::defaults(), text);
    ASSERT_TRUE(settings) << settings.error().text();
    st = fakes::make_launcher(*settings);
    auto player = fakes::sign_in(*st, app);
    ASSERT_TRUE(player) << player.error().text();
  }

  // Every request goes through auth::api, so it uses the launcher's own HTTP client and the
  // session token from sign-in.
  Result<Json> call(const std::string& method, const std::string& path, std::optional<Json> body = std::nullopt) {
    return auth::api(*st, method, path, body);
  }
  // Returns only the "status" member of /me. A failed request is recorded as a test failure and
  // gives null JSON, so the predicates below see no key.
  Json me() {
    auto r = call("GET", "/api/launcher/me");
    EXPECT_TRUE(r) << r.error().text();
    return r ? (*r)["status"] : Json();
  }
  // Polls /me every 20 ms until pred holds or the timeout passes, and returns false on timeout.
  // Each poll is a real request to the service.
  bool wait(const std::function<bool(const Json& status)>& pred, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred(me())) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The game stand-in as the launcher starts it for a match: its exit status.
  std::future<int> start_game(const Json& match) {
    std::string server = match["host"].get<std::string>() + ":" + std::to_string(match["port"].get<int>());
    // Each game run gets a new numbered directory, so a second run does not overwrite the first
    // one's out.txt.
    fs::path dir = tmp.path() / ("game-" + std::to_string(++games));
    fs::create_directories(dir);
    // exec replaces the shell with the game process, so the status std::system returns belongs to
    // the game. The game's output goes to out.txt in its directory.
    std::string cmd = "cd '" + dir.string() + "' && exec '" + fakes::host_java().string() +
                      "' -Dstandin.connect=true -cp '" VDH_GAME_STANDIN_JAR "' GameStandIn --quickPlayMultiplayer " +
                      server + " >out.txt 2>&1";
    // std::launch::async starts a thread at once, so the test can keep polling while the game
    // runs. The future yields the raw wait status from std::system.
    return std::async(std::launch::async, [cmd] { return std::system(cmd.c_str()); });
  }

  // Members are destroyed in reverse order, so the launcher and services go before app and tmp.
  // The temporary directory therefore outlives everything that writes into it.
  fakes::TempDir tmp{"vdh-services"};
  fakes::FakeAppHandle app{tmp.path()};
  std::unique_ptr<fakes::FakeServices> services;
  std::unique_ptr<Launcher> st;
  int games = 0;
};

TEST_F(FakeServicesTest, TheEndpointsFileNamesEveryPartyAndTrustsTheTestCa) {
  Json e = services->endpoints();
  // Every party the launcher talks to is served by the one test server, so each base must equal
  // base_url().
  for (const char* key : {"service_base", "microsoft_account_base", "xbox_user_auth_base", "xsts_base",
                          "minecraft_services_base", "session_server_base", "version_manifest_base", "asset_object_base",
                          "adoptium_api_base", "forge_maven_base", "avatar_service"})
    EXPECT_EQ(e.value(key, ""), services->base_url()) << key;
  // A base64 minisign public key file: its comment line names the key id without a fixed
  // width, so only the key line's share of the length is certain.
  std::string key = e["updater_pubkey"].get<std::string>();
  EXPECT_GE(key.size(), 140u);
  EXPECT_EQ(key.size() % 4, 0u);
  EXPECT_TRUE(fs::exists(e["extra_ca_file"].get<std::string>()));
  EXPECT_TRUE(fs::exists(services->discord_folder() / "discord-ipc-0"));
}

TEST_F(FakeServicesTest, EveryListThePageReadsAnswersItsRecord) {
  const std::string uuid = services->service().player_uuid();
  struct Case {
    std::string path;
    const char* shape;  // "array" or the key an object must hold
  };
  const Case cases[] = {
      {"/api/launcher/version", "mods"},   {"/api/launcher/stats", "online"},    {"/api/launcher/queues", "array"},
      {"/api/launcher/live", "array"},     {"/api/launcher/lobbies", "array"},   {"/api/p2p/list", "games"},
      {"/api/launcher/maps", "array"},     {"/api/launcher/news", "array"},      {"/api/launcher/regions", "array"},
      {"/api/launcher/profile/" + uuid, "history"}, {"/api/launcher/leaderboard?limit=100", "array"},
      {"/api/launcher/me", "player"},      {"/api/p2p/QUILL123", "type"},        {"/api/launcher/lobbies/lb-101", "members"},
  };
  for (const auto& c : cases) {
    auto r = call("GET", c.path);
    ASSERT_TRUE(r) << c.path << ": " << r.error().text();
    // An "array" shape must be a non-empty array. Any other shape names a key the returned object
    // must contain.
    if (std::string(c.shape) == "array") {
      EXPECT_TRUE(r->is_array() && !r->empty()) << c.path;
    } else {
      EXPECT_TRUE(r->is_object() && r->contains(c.shape)) << c.path << ": " << r->dump();
    }
  }
  auto board = call("GET", "/api/launcher/leaderboard?limit=100");
  ASSERT_TRUE(board);
  // limit=100 returns exactly 100 rows, and the signed-in player appears in them exactly once.
  EXPECT_EQ(board->size(), 100u);
  EXPECT_EQ(std::count_if(board->begin(), board->end(), [&](const Json& row) { return row["uuid"] == uuid; }), 1);

  // Regions are probed by TCP: their probe address answers.
  auto regions = call("GET", "/api/launcher/regions");
  ASSERT_TRUE(regions);
  EXPECT_EQ((*regions)[0]["pingHost"], "127.0.0.1:" + std::to_string(services->server().port()));

  auto missing = call("GET", "/api/p2p/NOSUCH99");
  ASSERT_FALSE(missing);
  // A missing record fails the call, and its error text is the service's own error string.
  EXPECT_EQ(missing.error().text(), "not_found");
}

TEST_F(FakeServicesTest, TheRoadFromQueueToResult) {
  ASSERT_TRUE(call("POST", "/api/launcher/queue", Json{{"region", "eu"}, {"queue", "ranked_1v1"}}));
  EXPECT_TRUE(me().contains("queue"));
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("offer"); }));
  Json offer = me()["offer"];
  EXPECT_EQ(offer["phase"], "accept");
  // A ranked_1v1 offer is for two players, and this player has not accepted yet.
  EXPECT_EQ(offer["players"], 2);
  EXPECT_EQ(offer["accepted"], false);
  EXPECT_TRUE(offer.contains("now") && offer.contains("expiresAt"));

  // The offer id is a JSON integer, so it is turned into text for the path.
  std::string id = std::to_string(offer["id"].get<int>());
  ASSERT_TRUE(call("POST", "/api/launcher/offer/" + id + "/accept"));
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("offer") && s["offer"]["phase"] == "vote"; }));
  Json vote = me()["offer"];
  // Two accepted means the other player accepted on its own, after others_accept_ms.
  EXPECT_EQ(vote["acceptedCount"], 2);
  ASSERT_EQ(vote["candidates"].size(), 3u);
  // Votes for the third candidate; myVote then echoes that folder back.
  std::string pick = vote["candidates"][2]["folder"];
  ASSERT_TRUE(call("POST", "/api/launcher/offer/" + id + "/vote", Json{{"map", pick}}));
  EXPECT_EQ(me()["offer"]["myVote"]["map"], pick);

  // The match first has no server, then names the host.
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("match"); }));
  Json match = me()["match"];
  EXPECT_EQ(match["state"], "READY");
  EXPECT_EQ(match["connected"], false);
  EXPECT_EQ(match["ranked"], true);
  // Once a match exists, the player is no longer queued.
  EXPECT_FALSE(me().contains("queue"));
  ASSERT_TRUE(wait([](const Json& s) { return s["match"].contains("host"); }));
  match = me()["match"];
  EXPECT_EQ(match["port"], services->service().game_port());

  auto game = start_game(match);
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("match") && s["match"]["connected"] == true; }));
  EXPECT_EQ(me()["match"]["state"], "RUNNING");
  EXPECT_TRUE(me()["match"].contains("startedAt"));

  // The match is decided while the game still runs, then the server sends the game home.
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("match") && s["match"]["state"] == "FINISHED"; }));
  // The game is given 10 s to exit after the match is finished. An exit status of 0 means it left
  // normally.
  ASSERT_EQ(game.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(game.get(), 0);
  Json status = me();
  EXPECT_FALSE(status.contains("match"));
  ASSERT_TRUE(status.contains("lastResult"));
  EXPECT_EQ(status["lastResult"]["matchId"], match["matchId"]);
  EXPECT_EQ(status["lastResult"]["winner"], true);
  EXPECT_EQ(status["lastResult"]["delta"], 18);
}

TEST_F(FakeServicesTest, ACrashedGameKeepsItsSlotAndRejoins) {
  auto o = quick();
  // The fake game is killed 100 ms into the match. A game of 1500 ms keeps the match running long
  // enough for the rejoin.
  o.crash_after_ms = 100;
  o.game_ms = 1500;
  services->service().set_options(o);
  ASSERT_TRUE(call("POST", "/api/launcher/queue", Json{{"region", "eu"}, {"queue", "unranked_2v2"}}));
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("offer"); }));
  EXPECT_EQ(me()["offer"]["players"], 4);
  // dump() of an integer id gives its decimal text, the same form as std::to_string.
  ASSERT_TRUE(call("POST", "/api/launcher/offer/" + me()["offer"]["id"].dump() + "/accept"));
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("match") && s["match"].contains("host"); }));

  auto first = start_game(me()["match"]);
  ASSERT_EQ(first.wait_for(15s), std::future_status::ready);
  int status = first.get();
  // Either status is accepted: the wait status of a process killed by a signal, or a shell's exit
  // code of 128 plus the signal number.
  EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 128 + SIGKILL) << status;
  // The host notices the closed connection on its own thread, a moment after the process is gone.
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("match") && s["match"]["connected"] == false; }));
  Json match = me()["match"];
  EXPECT_EQ(match["state"], "RUNNING");
  EXPECT_EQ(match["connected"], false);
  // rejoinDeadline appears only while the player is disconnected from a running match. It is gone
  // again once the second game connects.
  EXPECT_TRUE(match.contains("rejoinDeadline"));

  auto second = start_game(match);
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("match") && s["match"]["connected"] == true; }));
  EXPECT_FALSE(me()["match"].contains("rejoinDeadline"));
  ASSERT_EQ(second.wait_for(15s), std::future_status::ready);
  EXPECT_EQ(second.get(), 0);
  EXPECT_EQ(me()["lastResult"]["matchId"], match["matchId"]);
}

TEST_F(FakeServicesTest, OffersThatDoNotBecomeAMatch) {
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> act;
    bool queued_after;
  };
  // queued_after says whether the player is still in the queue once the offer is gone. Only the
  // case where another player declines keeps them queued.
  const Case cases[] = {
      {"declined", [&](const std::string& id) { ASSERT_TRUE(call("POST", "/api/launcher/offer/" + id + "/decline")); }, false},
      {"another player declines", [&](const std::string&) { EXPECT_EQ(services->service().control("others-decline"), Json({{"ok", true}})); }, true},
      {"not accepted in time", [&](const std::string&) { std::this_thread::sleep_for(400ms); }, false},
  };
  auto o = quick();
  // The accept window is 300 ms, so the 400 ms sleep in the "not accepted in time" case runs past
  // it.
  o.accept_window_ms = 300;
  o.offer_after_ms = 50;
  services->service().set_options(o);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(call("POST", "/api/launcher/queue", Json{{"region", "eu"}, {"queue", "ranked_1v1"}}));
    ASSERT_TRUE(wait([](const Json& s) { return s.contains("offer"); }));
    // The offer id is passed as JSON text, the same as a number's decimal form.
    c.act(me()["offer"]["id"].dump());
    Json s = me();
    EXPECT_FALSE(s.contains("offer"));
    EXPECT_FALSE(s.contains("match"));
    EXPECT_EQ(s.contains("queue"), c.queued_after);
    // Leaving the queue after each case is asserted to succeed whether or not the player is still
    // queued. This lets the next case start from idle.
    ASSERT_TRUE(call("DELETE", "/api/launcher/queue"));
  }
}

TEST_F(FakeServicesTest, ALobbyIsMadeJoinedAndStarted) {
  auto made = call("POST", "/api/launcher/lobbies", Json{{"region", "na"}});
  ASSERT_TRUE(made) << made.error().text();
  std::string id = (*made)["id"];
  std::string code = (*made)["code"];
  EXPECT_EQ(code.size(), 6u);
  // A lobby code is six characters, each an uppercase letter or a digit.
  EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](char c) { return std::isupper(c) || std::isdigit(c); })) << code;
  EXPECT_EQ((*made)["hostUuid"], services->service().player_uuid());
  EXPECT_EQ(me()["lobby"]["id"], id);

  // Start refuses until there is a second player and a map.
  EXPECT_FALSE(call("POST", "/api/launcher/lobbies/" + id + "/start"));
  // The service's control hook adds a second member, who joins not ready.
  EXPECT_EQ(services->service().control("lobby-join", {{"name", "Brackwater"}})["ok"], true);
  auto lobby = call("GET", "/api/launcher/lobbies/" + id);
  ASSERT_TRUE(lobby);
  ASSERT_EQ((*lobby)["members"].size(), 2u);
  EXPECT_EQ((*lobby)["members"][1]["name"], "Brackwater");
  EXPECT_EQ((*lobby)["members"][1]["ready"], false);

  auto set = call("POST", "/api/launcher/lobbies/" + id + "/settings", Json{{"map", "copper_mesa"}, {"public", true}});
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ((*set)["map"], "copper_mesa");
  EXPECT_EQ((*set)["public"], true);
  auto listed = call("GET", "/api/launcher/lobbies");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(std::any_of(listed->begin(), listed->end(), [&](const Json& l) { return l["id"] == id; }));

  // Marks the other member ready. Start then succeeds because the lobby has two members and a map.
  services->service().control("lobby-ready");
  auto started = call("POST", "/api/launcher/lobbies/" + id + "/start");
  ASSERT_TRUE(started) << started.error().text();
  EXPECT_TRUE(started->contains("startAt"));
  ASSERT_TRUE(wait([](const Json& s) { return s.contains("match"); }));
  Json s = me();
  // The lobby is gone once its match exists. The match carries the lobby's map, is unranked and
  // has both members.
  EXPECT_FALSE(s.contains("lobby"));
  EXPECT_EQ(s["match"]["map"], "copper_mesa");
  EXPECT_EQ(s["match"]["ranked"], false);
  EXPECT_EQ(s["match"]["players"].size(), 2u);
}

TEST_F(FakeServicesTest, JoiningLobbiesByCodeAndById) {
  // Joining lb-102 by id is refused because the lobby is private. Joining the same lobby by its
  // code succeeds.
  auto priv = call("POST", "/api/launcher/lobbies/join", Json{{"id", "lb-102"}});
  ASSERT_FALSE(priv);
  EXPECT_EQ(priv.error().text(), "This lobby is private.");
  // The eight-character lookup answers with its first six characters as the lobby code.
  auto lookup = call("GET", "/api/p2p/K7Q2ZD00");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(*lookup, Json({{"type", "network"}, {"code", "K7Q2ZD"}}));
  auto joined = call("POST", "/api/launcher/lobbies/join", Json{{"code", "K7Q2ZD"}});
  ASSERT_TRUE(joined) << joined.error().text();
  EXPECT_EQ((*joined)["members"].size(), 2u);
  // Start is refused because only the host may start this lobby.
  EXPECT_FALSE(call("POST", "/api/launcher/lobbies/lb-102/start"));  // not the host
  ASSERT_TRUE(call("POST", "/api/launcher/lobbies/lb-102/leave"));
  EXPECT_FALSE(me().contains("lobby"));
}

TEST_F(FakeServicesTest, AnExpiredSessionAnswers401) {
  ASSERT_TRUE(call("GET", "/api/launcher/me"));
  // The service drops the session. The next call returns 401, which the launcher turns into the
  // sign-in-again text.
  services->service().control("expire-session");
  auto r = call("GET", "/api/launcher/me");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Session expired. Sign in again.");
  // A new sign-in works again.
  ASSERT_TRUE(fakes::sign_in(*st, app));
  EXPECT_TRUE(call("GET", "/api/launcher/me"));
}

TEST_F(FakeServicesTest, ARequiredUpdateAndAnOfferedOne) {
  fakes::FakeServicesOptions o;
  o.state_dir = tmp.path() / "other";
  // The minimum is above any launcher version here, so boot must report the update as required.
  o.min_launcher_version = "99.0.0";
  o.update_version = "0.2.0";
  fs::path package = tmp.path() / "package";
  fakes::write_file(package, "new launcher");
  o.update_package = package;
  o.discord = false;
  fakes::FakeServices other(o);
  auto settings = Settings::from_overrides(Settings::defaults(), fakes::read_file(other.endpoints_file()));
  ASSERT_TRUE(settings);
  auto next = fakes::make_launcher(*settings);
  fakes::FakeAppHandle other_app{tmp.path() / "other-app"};
  // boot talks to the second service, because next was built from that service's endpoints file.
  auto info = update::boot(other_app, *next);
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ((*info)["required"], true);
  EXPECT_EQ((*info)["update"], "0.2.0");
  EXPECT_EQ((*info)["website"], other.base_url());

  // The offered package installs over a copy of the program, its signature checked.
  fs::path exe = tmp.path() / "vdh-launcher";
  fakes::write_file(exe, "old launcher");
  // install_update fetches the offered package, checks its signature against the updater key in
  // the endpoints, and writes it over the file at exe.
  auto installed = update::install_update(other_app, *next, exe);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(fakes::read_file(exe), "new launcher");
}

}  // namespace
}  // namespace vdh
