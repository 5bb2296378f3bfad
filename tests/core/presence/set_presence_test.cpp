/*
 * Sends set_presence through the Dispatcher to a real Presence and a FakeDiscord. A status without
 * buttons must be refused before anything reaches the presence thread. A valid status must then be
 * shown, and a null status must clear it.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/dispatcher.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/fake_discord.hpp"
#include "fakes/test_support.hpp"

namespace vdh {
namespace {

using namespace std::chrono_literals;

// Records which Reply callback fired and, for a refusal, its text.
struct Answer {
  bool resolved = false;
  std::string error;
};

// set_presence through the dispatcher with the real presence thread and a fake Discord.
TEST(SetPresence, RefusesAStatusWithoutButtonsAndSendsNothing) {
  fakes::TempDir tmp;
  fakes::FakeDiscord discord(fakes::discord_folder(tmp.path()));
  fakes::FakeAppHandle app(tmp.path() / "data");
  auto st = fakes::make_launcher(fakes::settings_for("https://127.0.0.1:9"));
  presence::PresenceOptions o;
  o.app_id = "123456789012345678";
  o.resend_interval = 30ms;
  o.socket_folders = {fakes::discord_folder(tmp.path())};
  auto presence = presence::Presence::create(std::move(o));
  Dispatcher dispatcher(*st, *presence, app);

  // call blocks on a promise until the Reply fires, so each answer is known before the test
  // continues, whichever thread delivers it.
  auto call = [&](const Json& args) {
    std::promise<Answer> p;
    auto fut = p.get_future();
    dispatcher.dispatch("set_presence", args,
                        Reply(
                            [&p](const Json&) {
                              p.set_value({true, {}});
                            },
                            [&p](const std::string& e) {
                              p.set_value({false, e});
                            }));
    return fut.get();
  };

  Answer refused = call({{"status", {{"details", "In a match"}, {"state", "Ranked"}}}});
  EXPECT_FALSE(refused.resolved);
  // The text names the argument and the command, followed by the status reader's own message.
  EXPECT_EQ(refused.error, "invalid args `status` for command `set_presence`: missing field `buttons`");
  std::this_thread::sleep_for(200ms);
  // After 200 ms at a 30 ms interval, zero connections shows the refused status never reached the
  // thread.
  EXPECT_EQ(discord.connections(), 0);  // nothing reached the thread, so nothing to show

  // An empty buttons array is accepted.
  EXPECT_TRUE(call({{"status", {{"details", "In the launcher"}, {"buttons", Json::array()}}}}).resolved);
  ASSERT_TRUE(discord.wait_for_set_activities(1));
  EXPECT_EQ(discord.set_activities()[0].json()["args"]["activity"]["details"], "In the launcher");

  // A null status is accepted and clears the activity: the last frame's args lack an activity key.
  EXPECT_TRUE(call({{"status", nullptr}}).resolved);
  EXPECT_TRUE(discord.wait_until([](const fakes::FakeDiscord& d) {
    auto a = d.set_activities();
    return !a.empty() && !a.back().json()["args"].contains("activity");
  }));
}

}  // namespace
}  // namespace vdh
