/*
 * Drives the real Presence background thread against a FakeDiscord listening in a temp folder, and
 * checks the frames it writes. The fixture's start() builds a Presence limited to that folder,
 * with a chosen resend interval and a wall clock read from the atomic clock, so tests decide the
 * start times. Tests pass Status values, or nullopt for a clear, to send_status, then wait on
 * FakeDiscord for set-activity frames. They check handshake order, the activity JSON, start-time
 * rules, resends, reconnects, refused handshakes, awkward framing and shutdown.
 */
#include "presence/presence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "fakes/fake_discord.hpp"
#include "fakes/test_support.hpp"
#include "platform/ipc_socket.hpp"

namespace vdh::presence {
namespace {

using namespace std::chrono_literals;
using fakes::DiscordFrame;
using fakes::FakeDiscord;

constexpr const char* kAppId = "123456789012345678";

// The Status is filled positionally: details, state, party as (current, max), and buttons as
// (label, url) pairs.
Status make(std::string details, std::optional<std::string> state = std::nullopt,
            std::optional<std::pair<std::int32_t, std::int32_t>> party = std::nullopt,
            std::vector<std::pair<std::string, std::string>> buttons = {}) {
  return Status{std::move(details), std::move(state), party, std::move(buttons)};
}

class PresenceThread : public ::testing::Test {
 protected:
  // socket_folders makes the thread search only the fixture's folder.
  std::shared_ptr<Presence> start(std::chrono::milliseconds interval) {
    PresenceOptions o;
    o.app_id = kAppId;
    o.resend_interval = interval;
    o.socket_folders = {fakes::discord_folder(tmp.path())};
    // The lambda reads the atomic on every call, so a test can move time while the thread runs.
    // Values are whole seconds, as the 1700000000 start timestamps show.
    o.wall_clock = [this] { return clock.load(); };
    return Presence::create(std::move(o));
  }

  static Json args_of(const DiscordFrame& f) { return f.json().value("args", Json()); }
  static Json activity_of(const DiscordFrame& f) { return args_of(f).value("activity", Json()); }
  // A clear is a set-activity frame whose args carry no activity key.
  static bool is_clear(const DiscordFrame& f) { return f.is_set_activity() && !args_of(f).contains("activity"); }

  fakes::TempDir tmp;
  // The clock is atomic because the presence thread reads it while the test thread writes it.
  std::atomic<std::int64_t> clock{1'700'000'000};
};

TEST_F(PresenceThread, ConnectsOnlyForSomethingToShowAndShowsTheActivity) {
  FakeDiscord discord(fakes::discord_folder(tmp.path()));
  auto presence = start(30ms);
  // nullopt leaves nothing to show, so after several 30 ms periods no connection may exist.
  presence->send_status(std::nullopt);
  std::this_thread::sleep_for(200ms);  // several quiet periods
  EXPECT_EQ(discord.connections(), 0);

  presence->send_status(make("In a match", "Ranked 1v1", std::pair(1, 2),
                             {{"Get the launcher", "https://a.example/get"}, {"Watch", "https://a.example/w"}}));
  ASSERT_TRUE(discord.wait_for_set_activities(1));
  auto frames = discord.frames();
  ASSERT_GE(frames.size(), 2u);
  // The first frame is the opcode 0 handshake, carrying v 1 and the client id.
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].json(), Json::parse(R"({"v":1,"client_id":"123456789012345678"})"));
  ASSERT_TRUE(frames[1].is_set_activity());
  Json cmd = frames[1].json();
  // pid is the test process's own id.
  EXPECT_EQ(cmd["args"]["pid"], ::getpid());
  ASSERT_TRUE(cmd["nonce"].is_string());
  EXPECT_FALSE(cmd["nonce"].get<std::string>().empty());
  // start comes from the clock at the time of sending. large_image and the party id are fixed
  // values, party size becomes an array, and each button becomes a label/url object.
  EXPECT_EQ(cmd["args"]["activity"], Json::parse(R"({
      "details":"In a match","state":"Ranked 1v1","timestamps":{"start":1700000000},
      "assets":{"large_image":"logo"},"party":{"id":"vdh","size":[1,2]},
      "buttons":[{"label":"Get the launcher","url":"https://a.example/get"},{"label":"Watch","url":"https://a.example/w"}]})"));
  EXPECT_EQ(discord.connections(), 1);
}

TEST_F(PresenceThread, StartTimeFollowsTheDetails) {
  FakeDiscord discord(fakes::discord_folder(tmp.path()));
  // With a 1 h interval nothing is resent, so the running count n equals the set-activity frames
  // seen.
  auto presence = start(1h);  // no re-sends: one frame per value
  struct Step {
    std::int64_t at;
    std::optional<Status> status;
    std::optional<std::int64_t> start;  // nullopt: a clear
  };
  // Same details at 110 and 120 keep start 100. New details at 130 restart it at 130. Clears at
  // 140 and 150 reset it, so the next "In a match" at 160 starts at 160, not 130.
  const Step steps[] = {
      {100, make("In queue", "Ranked"), 100},
      {110, make("In queue", "Casual", std::pair(1, 4)), 100},  // same details keep the start
      {120, make("In queue", "Casual", std::pair(2, 4), {{"l", "u"}}), 100},
      {130, make("In a match"), 130},  // new details restart it
      {140, std::nullopt, std::nullopt},
      {150, std::nullopt, std::nullopt},
      {160, make("In a match"), 160},  // after a clear the clock starts again
  };
  std::size_t n = 0;
  for (const auto& s : steps) {
    clock = s.at;
    presence->send_status(s.status);
    ASSERT_TRUE(discord.wait_for_set_activities(++n)) << "at " << s.at;
    auto last = discord.set_activities().back();
    if (!s.start) {
      EXPECT_TRUE(is_clear(last)) << "at " << s.at;
      EXPECT_EQ(args_of(last)["pid"], ::getpid());
      continue;
    }
    Json a = activity_of(last);
    EXPECT_EQ(a["timestamps"], Json({{"start", *s.start}})) << "at " << s.at;
    EXPECT_EQ(a["details"], s.status->details);
    EXPECT_EQ(a.contains("state"), s.status->state.has_value());
    EXPECT_EQ(a.contains("party"), s.status->party.has_value());
    EXPECT_EQ(a["buttons"].size(), s.status->buttons.size());
    // buttons is always an array, even when the Status has none.
    EXPECT_TRUE(a["buttons"].is_array());
  }

  // A burst arrives in order, each with its own send; the last one is what shows.
  for (int i = 0; i < 10; ++i) presence->send_status(make("burst " + std::to_string(i)));
  // Ten quick sends give ten frames in order, each carrying its own details, rather than one
  // merged frame.
  ASSERT_TRUE(discord.wait_for_set_activities(n + 10));
  auto all = discord.set_activities();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(activity_of(all[n + i])["details"], "burst " + std::to_string(i));
  EXPECT_EQ(discord.connections(), 1);

  // Every frame's nonce differs from the others, bursts included.
  std::set<std::string> nonces;
  for (const auto& f : all) nonces.insert(f.json()["nonce"].get<std::string>());
  EXPECT_EQ(nonces.size(), all.size());
}

TEST_F(PresenceThread, ResendsWhileQuietAndRepeatsTheClearOnTheSameConnection) {
  FakeDiscord discord(fakes::discord_folder(tmp.path()));
  auto presence = start(40ms);
  presence->send_status(make("In the launcher"));
  ASSERT_TRUE(discord.wait_for_set_activities(1));
  // The clock jumps 500 seconds, yet each resend must still carry 1700000000.
  clock = clock + 500;  // resends keep the first start time
  // Four frames from a single send_status can only come from resends at the 40 ms interval.
  ASSERT_TRUE(discord.wait_for_set_activities(4));
  for (const auto& f : discord.set_activities()) {
    EXPECT_EQ(activity_of(f)["details"], "In the launcher");
    EXPECT_EQ(activity_of(f)["timestamps"]["start"], 1'700'000'000);
  }

  // A clear is resent too. The last three frames are clears, and all of them travel on the one
  // connection, which stays open.
  presence->send_status(std::nullopt);
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) {
    auto a = d.set_activities();
    return a.size() >= 3 && is_clear(a[a.size() - 1]) && is_clear(a[a.size() - 2]) && is_clear(a[a.size() - 3]);
  }));
  EXPECT_EQ(discord.connections(), 1);
  EXPECT_EQ(discord.open_connections(), 1);
}

TEST_F(PresenceThread, ShowsOnceDiscordStartsAndReconnectsAfterItQuits) {
  FakeDiscord discord(fakes::discord_folder(tmp.path()));
  // With the listener stopped, the thread cannot connect yet.
  discord.stop();  // Discord is not running yet
  auto presence = start(40ms);
  // The start time is taken here, at send_status. The clock then moves 1000 seconds before Discord
  // starts, and the first activity must still show 1700000000.
  presence->send_status(make("In a lobby"));  // received at the start time
  std::this_thread::sleep_for(150ms);
  clock = clock + 1000;
  discord.start();
  ASSERT_TRUE(discord.wait_for_set_activities(1));
  EXPECT_EQ(activity_of(discord.set_activities()[0])["timestamps"]["start"], 1'700'000'000);

  // Stopping a second time breaks the connection. The thread must reconnect and show the activity
  // again on connection 2 or later.
  discord.stop();
  std::this_thread::sleep_for(150ms);  // the next re-send fails and the thread keeps trying
  clock = clock + 1000;
  discord.start();
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) {
    return d.connections() >= 2 && !d.set_activities().empty() && d.set_activities().back().connection >= 2;
  }));
  auto frames = discord.frames();
  auto first_of_new =
      std::find_if(frames.begin(), frames.end(), [](const DiscordFrame& f) { return f.connection >= 2; });
  ASSERT_NE(first_of_new, frames.end());
  // A new connection must begin with the handshake before any activity.
  EXPECT_EQ(first_of_new->opcode, 0u);  // the handshake again, before any activity
  // The start time survives the reconnect, even though the clock has since moved 2000 seconds.
  EXPECT_EQ(activity_of(discord.set_activities().back())["timestamps"]["start"], 1'700'000'000);
}

TEST_F(PresenceThread, RefusedHandshakeSendsNothingAndIsRetried) {
  // Each mode gets its own folder and FakeDiscord. A refused handshake must lead to another
  // connection and no activity, and switching to Ready must then let an activity through.
  for (auto mode : {FakeDiscord::Handshake::Close, FakeDiscord::Handshake::Error}) {
    fakes::TempDir dir;
    FakeDiscord discord(fakes::discord_folder(dir.path()));
    discord.set_handshake(mode);
    PresenceOptions o;
    o.app_id = kAppId;
    o.resend_interval = 40ms;
    o.socket_folders = {fakes::discord_folder(dir.path())};
    auto presence = Presence::create(std::move(o));
    presence->send_status(make("In a match"));
    ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.connections() >= 2; }));
    EXPECT_TRUE(discord.set_activities().empty());
    discord.set_handshake(FakeDiscord::Handshake::Ready);
    EXPECT_TRUE(discord.wait_for_set_activities(1));
  }
}

TEST_F(PresenceThread, CopesWithSplitAndJoinedFramesPingsAndACloseFromDiscord) {
  FakeDiscord discord(fakes::discord_folder(tmp.path()));
  // Awkward writes make FakeDiscord split and join frames on the pipe.
  discord.set_awkward_writes(true);
  auto presence = start(40ms);
  presence->send_status(make("In the launcher"));
  // Waiting for two frames means at least one resend also got through the awkward framing.
  ASSERT_TRUE(discord.wait_for_set_activities(2));

  // Opcode 3 is Ping in IpcFrame's numbering. The thread must answer with an opcode 4 frame
  // carrying the same body.
  discord.send_to_all(3, R"({"n":7})");
  EXPECT_TRUE(discord.wait_until([](const FakeDiscord& d) {
    for (const auto& f : d.frames())
      if (f.opcode == 4 && f.body == R"({"n":7})") return true;
    return false;
  }));

  // Opcode 2 is Close. After it the thread must reconnect and show the activity on a new
  // connection.
  discord.send_to_all(2, R"({"code":4002,"message":"Rate limited"})");
  EXPECT_TRUE(discord.wait_until([](const FakeDiscord& d) {
    auto a = d.set_activities();
    return d.connections() >= 2 && !a.empty() && a.back().connection >= 2;
  }));
}

TEST_F(PresenceThread, EndingTheThreadClosesTheConnectionWithoutClearing) {
  FakeDiscord discord(fakes::discord_folder(tmp.path()));
  auto presence = start(1h);
  presence->send_status(make("In a match"));
  ASSERT_TRUE(discord.wait_for_set_activities(1));
  // Destroying the Presence ends the thread. The final frame must not be a clear, and only the one
  // activity was ever sent.
  presence.reset();
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.open_connections() == 0; }));
  auto frames = discord.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_FALSE(is_clear(frames.back()));
  EXPECT_EQ(discord.set_activities().size(), 1u);
}

}  // namespace
}  // namespace vdh::presence
