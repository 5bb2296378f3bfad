/*
 * Exercises the shell's message bridge without a real window. parse_message is checked against
 * malformed and well-formed JSON texts, and the script builders are checked to emit pure ASCII
 * JavaScript. The BridgeTest fixture stands in for the window thread: it queues each job the
 * Bridge posts and runs them only when run_jobs is called. This lets a test see that no answer
 * script exists before then. Messages go in through on_message with a window label and page URI,
 * answers come back as scripts in scripts_, and a real Dispatcher is plugged in for the
 * bytes-payload case.
 */
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "app/dispatcher.hpp"
#include "bridge.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/test_support.hpp"
#include "presence/presence.hpp"

namespace vdh::shell {
namespace {

// Each row pairs an input with the fault parse_message must report, the id it must recover, and
// the exact rejection text when the message can still be answered; rows whose id cannot be read
// carry no id and no text, since there is nothing to address a reply to.
TEST(BridgeMessage, MalformedMessages) {
  struct Case {
    const char* text;
    MessageFault fault;
    std::optional<std::uint64_t> id;
    const char* rejection;  // nullptr: not answered
  };
  // Rows follow the parse order: text that is not JSON, JSON that is not an object, an object
  // without a usable id (missing, a string, negative, fractional or a very large integer), then,
  // with the id known, a missing or non-string cmd, args that are not an object, and bytes that
  // are not a list of byte values (256 is out of range; a string is not a list).
  const Case cases[] = {
      {"", MessageFault::NotJson, {}, nullptr},
      {"{\"id\":1,", MessageFault::NotJson, {}, nullptr},
      {"[1,2]", MessageFault::NotObject, {}, nullptr},
      {"\"game_dir\"", MessageFault::NotObject, {}, nullptr},
      {R"({"cmd":"game_dir","args":{}})", MessageFault::NoId, {}, nullptr},
      {R"({"id":"7","cmd":"game_dir"})", MessageFault::NoId, {}, nullptr},
      {R"({"id":-1,"cmd":"game_dir"})", MessageFault::NoId, {}, nullptr},
      {R"({"id":1.5,"cmd":"game_dir"})", MessageFault::NoId, {}, nullptr},
      {R"({"id":9007199254740992,"cmd":"game_dir"})", MessageFault::NoId, {}, nullptr},
      {R"({"id":3,"args":{}})", MessageFault::NoCommand, 3, "invalid IPC message: no command name"},
      {R"({"id":3,"cmd":7})", MessageFault::NoCommand, 3, "invalid IPC message: no command name"},
      {R"({"id":4,"cmd":"open","args":[1]})", MessageFault::ArgsNotObject, 4,
       "invalid args for command `open`: the arguments must be a JSON object, not sequence"},
      {R"({"id":4,"cmd":"open","args":"x"})", MessageFault::ArgsNotObject, 4,
       "invalid args for command `open`: the arguments must be a JSON object, not string \"x\""},
      {R"({"id":5,"cmd":"open","bytes":[1,256]})", MessageFault::BadBytes, 5,
       "invalid IPC message: the bytes payload of command open is not a list of bytes"},
      {R"({"id":5,"cmd":"open","bytes":"AQI="})", MessageFault::BadBytes, 5,
       "invalid IPC message: the bytes payload of command open is not a list of bytes"},
  };
  // Every row must fail; streaming the text names the row that broke.
  for (const auto& c : cases) {
    auto r = parse_message(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().fault, c.fault) << c.text;
    EXPECT_EQ(r.error().id, c.id) << c.text;
    // Only rows with an expected rejection compare the text.
    if (c.rejection) {
      EXPECT_EQ(r.error().text, c.rejection) << c.text;
    }
  }
}

TEST(BridgeMessage, WellFormedMessages) {
  auto plain = parse_message(R"({"id":12,"cmd":"open","args":{"target":"https://x/"},"token":"t"})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->id, 12u);
  EXPECT_EQ(plain->command, "open");
  EXPECT_EQ(plain->args, (Json{{"target", "https://x/"}}));
  EXPECT_EQ(plain->token, "t");

  // Absent and null arguments are an empty object.
  for (const char* text : {R"({"id":1,"cmd":"game_dir"})", R"({"id":1,"cmd":"game_dir","args":null})"}) {
    auto r = parse_message(text);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(r->args, Json::object()) << text;
  }

  // A bytes list replaces args with a binary JSON value holding the same bytes, so 0, 1, 255 come
  // back as a three-element vector.
  auto bytes = parse_message(R"({"id":2,"cmd":"open","bytes":[0,1,255]})");
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(bytes->args.is_binary());
  // The cast views the binary value as a plain byte vector so it compares with the expected one.
  EXPECT_EQ(static_cast<const std::vector<std::uint8_t>&>(bytes->args.get_binary()),
            (std::vector<std::uint8_t>{0, 1, 255}));
}

TEST(BridgeScripts, JsonInScriptsIsAscii) {
  // The value mixes accented letters, a check mark, the line and paragraph separators, an emoji
  // beyond the basic plane, a closing script tag, a quote and a backslash, plus two raw bytes that
  // are not valid UTF-8.
  Json value = {{"text", "ü ✓ \u2028\u2029 😀 </script> \"q\" \\"}, {"bad", std::string("\xff\xfe", 2)}};
  // Each builder, including an event whose own name is not ASCII, must yield only bytes below
  // 0x80.
  for (const std::string& s : {json_for_script(value), answer_script(9, true, value), event_script("progress", value),
                               event_script("ünïcode", value)}) {
    for (unsigned char c : s) ASSERT_LT(c, 0x80) << s;
  }
  std::string text = json_for_script(value);
  EXPECT_NE(text.find("\\u2028"), std::string::npos);
  EXPECT_NE(text.find("\\ud83d\\ude00"), std::string::npos);
  // The escaped text still parses back to the same string.
  EXPECT_EQ(Json::parse(text)["text"], value["text"]);

  // Answer and event scripts guard the call with &&, so on a page without window.__VDH_IPC__ they
  // do nothing.
  EXPECT_EQ(answer_script(9, false, Json("Command x not found")),
            "window.__VDH_IPC__&&window.__VDH_IPC__.answer(9,false,\"Command x not found\");");
  EXPECT_EQ(event_script("game-exit", nullptr), "window.__VDH_IPC__&&window.__VDH_IPC__.emit(\"game-exit\",null);");
  // The token is written as a JSON string, so its quote is escaped and no @TOKEN@ placeholder is
  // left; without settings, the frozen settings are an empty object.
  std::string init = bridge_script("ab\"cd");
  EXPECT_NE(init.find("const token = \"ab\\\"cd\";"), std::string::npos);
  EXPECT_EQ(init.find("@TOKEN@"), std::string::npos);
  EXPECT_NE(init.find("const settings = Object.freeze({});"), std::string::npos);

  // Given settings use the same ASCII encoding; a settings value that is not an object falls back
  // to {}.
  std::string with = bridge_script("t", value);
  for (unsigned char c : with) ASSERT_LT(c, 0x80);
  EXPECT_NE(with.find("const settings = Object.freeze(" + json_for_script(value) + ");"), std::string::npos);
  EXPECT_EQ(with.find("@SETTINGS@"), std::string::npos);
  EXPECT_NE(bridge_script("t", Json("not an object")).find("Object.freeze({});"), std::string::npos);
}

// The window thread, simulated: jobs queue up and run when the test says so.
class BridgeTest : public ::testing::Test {
 protected:
  // The post function handed to the Bridge only queues the job under the mutex, so nothing reaches
  // the page until run_jobs.
  BridgeTest()
      : bridge_(build_app_context(Settings::defaults(), {}).rights, [this](std::function<void()> f) {
          std::lock_guard l(m_);
          jobs_.push_back(std::move(f));
        }) {}

  // Each job is taken under the lock but run outside it, so a job, or a worker thread, that posts
  // more work neither deadlocks nor is missed; the loop ends only on an empty queue.
  void run_jobs() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard l(m_);
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  // Every script the bridge would run in the page is appended to scripts_.
  void send(const Json& msg, std::string_view label = "main", std::string_view uri = "app://main/index.html") {
    bridge_.on_message(label, uri, msg.dump(), [this](const std::string& s) { scripts_.push_back(s); });
  }

  // Carries the bridge's own token, as a page with the document-start script would send it.
  Json call(std::uint64_t id, const std::string& cmd, Json args = Json::object()) {
    return {{"id", id}, {"cmd", cmd}, {"args", std::move(args)}, {"token", bridge_.token()}};
  }

  // Guards jobs_, which worker threads may push to while the test thread drains it.
  std::mutex m_;
  std::deque<std::function<void()>> jobs_;
  Bridge bridge_;
  std::vector<std::string> scripts_;
};

TEST_F(BridgeTest, AnswersAreDeliveredOnceOnTheWindowThread) {
  std::vector<Reply> held;
  // "now" answers twice, "later" keeps a copy of the Reply to answer from another thread, and any
  // other name returns false, which the bridge turns into "Command ... not found".
  bridge_.set_command_handler([&](std::string_view c, const Json& args, Reply reply) {
    if (c == "now") {
      reply.resolve(args);
      // Only the first answer counts; this reject must produce no second script.
      reply.reject("too late");
      return true;
    }
    if (c == "later") {
      held.push_back(reply);
      return true;
    }
    return false;
  });

  send(call(1, "now", {{"a", 1}}));
  EXPECT_TRUE(scripts_.empty()) << "answers go through the window thread";
  run_jobs();
  ASSERT_EQ(scripts_.size(), 1u);
  EXPECT_EQ(scripts_[0], answer_script(1, true, Json{{"a", 1}}));

  send(call(2, "later"));
  ASSERT_EQ(held.size(), 1u);
  // An answer from a worker still goes through the job queue, and the second resolve and the
  // reject on the same Reply are ignored, so exactly one more script appears.
  std::thread worker([&] {
    held[0].resolve("done");
    held[0].resolve("again");
    held[0].reject("and again");
  });
  worker.join();
  run_jobs();
  ASSERT_EQ(scripts_.size(), 2u);
  EXPECT_EQ(scripts_[1], answer_script(2, true, "done"));

  send(call(3, "nope"));
  run_jobs();
  ASSERT_EQ(scripts_.size(), 3u);
  EXPECT_EQ(scripts_[2], answer_script(3, false, "Command nope not found"));
}

TEST_F(BridgeTest, CallsWithoutRightsAreDroppedUnanswered) {
  int calls = 0;
  bridge_.set_command_handler([&](std::string_view, const Json&, Reply reply) {
    ++calls;
    reply.resolve(nullptr);
    return true;
  });
  // Six sends that lack rights: no token, a wrong token, the "msa" label, a foreign https origin,
  // a host that only begins with "main", and an empty URI.
  Json no_token = {{"id", 1}, {"cmd", "game_dir"}};
  Json bad_token = {{"id", 1}, {"cmd", "game_dir"}, {"token", "guess"}};
  send(no_token);
  send(bad_token);
  send(call(1, "game_dir"), "msa");
  send(call(1, "game_dir"), "main", "https://evil.example/");
  send(call(1, "game_dir"), "main", "app://main.evil/");
  send(call(1, "game_dir"), "main", "");
  run_jobs();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(scripts_.empty());
  // Each is counted by refused(); none reaches the handler or gets a script.
  EXPECT_EQ(bridge_.refused(), 6u);

  // A message that cannot be answered is dropped; one that can is rejected.
  bridge_.on_message("main", "app://main/", "not json", [this](const std::string& s) { scripts_.push_back(s); });
  // Token but no id: it cannot be answered, so it is dropped.
  send(Json{{"cmd", "game_dir"}, {"token", bridge_.token()}});
  // An id but no cmd: it is answered with a rejection.
  send(Json{{"id", 8}, {"token", bridge_.token()}});
  run_jobs();
  EXPECT_EQ(bridge_.refused(), 7u) << "text without our token counts as refused";
  EXPECT_EQ(bridge_.dropped(), 1u);
  ASSERT_EQ(scripts_.size(), 1u);
  EXPECT_EQ(scripts_[0], answer_script(8, false, "invalid IPC message: no command name"));
  EXPECT_EQ(calls, 0);
}

TEST_F(BridgeTest, WindowOperationsOutsideTheGrantAreRefused) {
  std::vector<std::string> ops;
  // Records label:op for each operation that passed the grant.
  bridge_.set_window_op_handler([&](std::string_view label, std::string_view op, const Json&) -> Result<void> {
    ops.push_back(std::string(label) + ":" + std::string(op));
    return {};
  });
  std::uint64_t id = 1;
  // The eight operations granted to "main" get ids 1 to 8.
  for (const char* op : {"close", "hide", "minimize", "request_user_attention", "set_focus", "show",
                         "start_dragging", "toggle_maximize"})
    send(call(id++, std::string("plugin:window|") + op));
  // Five operations outside the grant, including an empty name, get ids 9 to 13.
  for (const char* op : {"set_size", "set_position", "create", "set_fullscreen", ""})
    send(call(id++, std::string("plugin:window|") + op));
  run_jobs();
  EXPECT_EQ(ops, (std::vector<std::string>{"main:close", "main:hide", "main:minimize", "main:request_user_attention",
                                           "main:set_focus", "main:show", "main:start_dragging",
                                           "main:toggle_maximize"}));
  // All thirteen are answered; index 8 holds the answer to id 9, set_size.
  ASSERT_EQ(scripts_.size(), 13u);
  EXPECT_EQ(scripts_[8], answer_script(9, false, "plugin:window|set_size not allowed on window \"main\""));
}

// Drops every status so a Dispatcher can be built without a presence service.
class NoPresence final : public presence::Presence {
 public:
  void send_status(std::optional<presence::Status>) override {}
};

TEST_F(BridgeTest, BytesPayloadReachesTheDispatcherAsItsErrorText) {
  fakes::TempDir dir;
  auto launcher = fakes::make_launcher(Settings::defaults());
  fakes::FakeAppHandle app(dir.path());
  NoPresence presence;
  Dispatcher dispatcher(*launcher, presence, app);
  bridge_.set_command_handler(
      [&](std::string_view c, const Json& args, Reply reply) { return dispatcher.dispatch(c, args, std::move(reply)); });

  // A bytes payload on "open" arrives as binary args, so the dispatcher finds no target key and
  // names the bytes payload in its rejection.
  send(Json{{"id", 1}, {"cmd", "open"}, {"bytes", {1, 2}}, {"token", bridge_.token()}});
  send(Json{{"id", 2}, {"cmd", "game_dir"}, {"token", bridge_.token()}});
  run_jobs();
  ASSERT_EQ(scripts_.size(), 2u);
  EXPECT_EQ(scripts_[0], answer_script(1, false,
                                       "invalid args `target` for command `open`: command open expected a value for "
                                       "key target but the IPC call used a bytes payload"));
  // game_dir still resolves, to the game folder under the fake app's path.
  EXPECT_EQ(scripts_[1], answer_script(2, true, (dir.path() / "game").string()));
}

}  // namespace
}  // namespace vdh::shell
