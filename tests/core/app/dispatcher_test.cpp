#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app/dispatcher.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/test_support.hpp"

namespace vdh {
namespace {

// resolved tells which callback ran; value is filled only on resolve and error only on reject.
struct Answer {
  bool resolved = false;
  Json value;
  std::string error;
};

// Keeps every status handed over, empty ones too, so tests can see what reached presence.
class RecordingPresence : public presence::Presence {
 public:
  void send_status(std::optional<presence::Status> s) override { sent.push_back(std::move(s)); }
  std::vector<std::optional<presence::Status>> sent;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the temporary folder exists before app, and
  // presence and st exist before the dispatcher that is handed them.
  DispatcherTest()
      : app(tmp.path() / "data"), st(fakes::make_launcher(fakes::settings_for("https://127.0.0.1:9"))),
        dispatcher(*st, presence, app) {}

  // Dispatches and waits for the one answer.
  Answer call(std::string_view command, const Json& args) {
    // Both callbacks share one promise; as ReplyTest shows, a Reply answers only once, so
    // set_value is not reached twice.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto fut = promise->get_future();
    bool known = dispatcher.dispatch(
        command, args,
        Reply([promise](const Json& v) { promise->set_value({true, v, {}}); },
              [promise](const std::string& e) { promise->set_value({false, nullptr, e}); }));
    EXPECT_TRUE(known) << command;
    // An unknown name is never answered, so an empty Answer is returned instead of waiting on a
    // future nobody sets.
    if (!known) return {};
    EXPECT_EQ(fut.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return fut.get();
  }

  fakes::TempDir tmp;
  fakes::FakeAppHandle app;
  std::unique_ptr<Launcher> st;
  RecordingPresence presence;
  Dispatcher dispatcher;
};

TEST_F(DispatcherTest, UnknownNamesAreLeftToTheFramework) {
  // Matching is exact and case-sensitive: other casing, prefixes, longer names and spaces are all
  // refused, and neither callback runs.
  for (std::string_view name : {"Play", "PLAY", "", "installx", "install_updat", "install_update_", "stop game"}) {
    bool touched = false;
    Reply reply([&](const Json&) { touched = true; }, [&](const std::string&) { touched = true; });
    EXPECT_FALSE(dispatcher.dispatch(name, Json::object(), reply)) << name;
    EXPECT_FALSE(touched);
  }
}

TEST_F(DispatcherTest, EverySeventeenNameIsKnown) {
  for (std::string_view name : {"api", "boot", "cancel_login", "game_dir", "install", "install_update", "login",
                                "logout", "move_game", "open", "pack_counts", "ping", "play", "restart", "resume",
                                "set_presence", "stop_game"})
    EXPECT_TRUE(Dispatcher::is_command(name)) << name;
}

// Each message names the first key at fault and the command; a null counts as missing, 70000 and
// -1 fail the u16 range 0..65535, and a binary payload is refused as bytes.
TEST_F(DispatcherTest, ArgumentFailuresNameKeyAndCommand) {
  struct Case {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"open", Json::object(), "invalid args `target` for command `open`: command open missing required key target"},
      {"open", {{"target", nullptr}}, "invalid args `target` for command `open`: command open missing required key target"},
      {"open", {{"target", 5}}, "invalid args `target` for command `open`: invalid type: integer `5`, expected a string"},
      {"open", Json::binary({1, 2}),
       "invalid args `target` for command `open`: command open expected a value for key target but the IPC call used a "
       "bytes payload"},
      {"install", {{"quick", "x"}},
       "invalid args `quick` for command `install`: invalid type: string \"x\", expected a boolean"},
      {"play", {{"port", 70000}}, "invalid args `port` for command `play`: invalid value: integer `70000`, expected u16"},
      {"play", {{"port", -1}}, "invalid args `port` for command `play`: invalid value: integer `-1`, expected u16"},
      {"play", {{"host", 1}}, "invalid args `host` for command `play`: invalid type: integer `1`, expected a string"},
      {"api", {{"path", "/api/launcher/me"}},
       "invalid args `method` for command `api`: command api missing required key method"},
      {"ping", Json::object(), "invalid args `host` for command `ping`: command ping missing required key host"},
      {"set_presence", {{"status", {{"details", "In a match"}}}},
       "invalid args `status` for command `set_presence`: missing field `buttons`"},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, c.args);
    EXPECT_FALSE(a.resolved) << c.command;
    EXPECT_EQ(a.error, c.error) << c.command;
  }
  // Bad arguments stop before any effect: no game is marked running and no status is sent.
  EXPECT_FALSE(st->running.load());
  EXPECT_TRUE(presence.sent.empty()) << "a malformed status is not handed over";
}

TEST_F(DispatcherTest, InstallWithoutQuickRunsTheFullInstallation) {
  // Absent, null and false all reach the body alike (here: the unreachable service).
  std::vector<std::string> errors;
  for (const Json& args : {Json::object(), Json{{"quick", nullptr}}, Json{{"quick", false}}}) {
    auto a = call("install", args);
    // Each form fails only at the version request to the unreachable service, showing it went on
    // to the full installation.
    EXPECT_FALSE(a.resolved) << args.dump();
    errors.push_back(a.error);
  }
  // The connection failure's own wording varies (it names the milliseconds it took).
  for (const auto& e : errors)
    EXPECT_TRUE(e.starts_with("error sending request for url (https://127.0.0.1:9/api/launcher/version)")) << e;
}

TEST_F(DispatcherTest, UnknownKeysAreIgnored) {
  auto a = call("open", {{"target", "http://example.com"}, {"extra", 1}});
  // The extra key is dropped, and the http target is then refused by open's own check rather than
  // by argument parsing.
  EXPECT_EQ(a.error, "refusing to open");
  auto d = call("game_dir", {{"anything", true}});
  EXPECT_TRUE(d.resolved) << d.error;
}

TEST_F(DispatcherTest, StopGameLeavesAPermitOnlyWhileAGameRuns) {
  // With no game running the call resolves to null and leaves no permit.
  auto a = call("stop_game", Json::object());
  EXPECT_TRUE(a.resolved);
  EXPECT_TRUE(a.value.is_null());
  EXPECT_FALSE(st->stop.pending());

  st->running = true;
  // Two calls while running still leave a single permit, which one wait consumes.
  call("stop_game", Json::object());
  call("stop_game", Json::object());
  EXPECT_TRUE(st->stop.pending());
  st->stop.wait();  // consumes the one permit
  EXPECT_FALSE(st->stop.pending());
}

TEST_F(DispatcherTest, SetPresenceHandsOverWithoutWaiting) {
  // An empty object and a null status both hand over an empty status and resolve at once.
  EXPECT_TRUE(call("set_presence", Json::object()).resolved);
  EXPECT_TRUE(call("set_presence", {{"status", nullptr}}).resolved);
  ASSERT_EQ(presence.sent.size(), 2u);
  EXPECT_FALSE(presence.sent[0].has_value());
  EXPECT_FALSE(presence.sent[1].has_value());
}

TEST_F(DispatcherTest, RestartGoesThroughTheAppHandleAndIsNotAnswered) {
  bool answered = false;
  Reply reply([&](const Json&) { answered = true; }, [&](const std::string&) { answered = true; });
  // restart is a known name, reaches the app handle once, and neither callback runs.
  EXPECT_TRUE(dispatcher.dispatch("restart", Json::object(), reply));
  EXPECT_EQ(app.restarts(), 1);
  EXPECT_FALSE(answered);
}

TEST(ReplyTest, AnswersExactlyOnce) {
  int resolves = 0, rejects = 0;
  Reply r([&](const Json&) { ++resolves; }, [&](const std::string&) { ++rejects; });
  // The copy shares the answered state, so once r resolves, the copy's reject and r's second
  // resolve are ignored.
  Reply copy = r;
  r.resolve(1);
  copy.reject("late");
  r.resolve(2);
  EXPECT_EQ(resolves, 1);
  EXPECT_EQ(rejects, 0);
  EXPECT_TRUE(copy.answered());
}

TEST(StopSignalTest, NotifyWaitersWakesOnlyCurrentWaiters) {
  StopSignal s;
  // A notify with nobody waiting stores nothing: no permit is pending and a 20 ms wait times out.
  s.notify_waiters();
  EXPECT_FALSE(s.pending());
  EXPECT_FALSE(s.wait_for(std::chrono::milliseconds(20)));
  std::atomic<bool> woke{false};
  std::thread t([&] {
    s.wait();
    woke = true;
  });
  // The thread may not be waiting yet when a notify comes, so notifying repeats every 5 ms until
  // one reaches it.
  while (!woke) {
    s.notify_waiters();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  t.join();
  EXPECT_FALSE(s.pending());
}

TEST(FifoMutexTest, HandsOverInArrivalOrder) {
  FifoMutex m;
  // The main thread holds the lock, so every thread started below queues behind it.
  m.lock();
  std::vector<int> order;
  std::mutex om;
  std::vector<std::thread> threads;
  // Each thread is let go only once the one before it is at the lock, so the arrival order
  // does not hang on how fast threads start (slow under an emulator).
  for (int i = 0; i < 4; ++i) {
    // Set by the thread just before it calls lock; the 50 ms sleep after it is seen gives that
    // thread time to join the queue before the next one starts.
    std::atomic<bool> at_lock{false};
    threads.emplace_back([&, i] {
      at_lock = true;
      m.lock();
      {
        std::lock_guard l(om);
        order.push_back(i);
      }
      m.unlock();
    });
    while (!at_lock) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // All four threads wait, so try_lock fails; the unlock hands the lock to thread 0, and each
  // thread's unlock passes it to the next in arrival order.
  EXPECT_FALSE(m.try_lock());
  m.unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace vdh
