#include <gtest/gtest.h>

#include <future>

#include "auth/commands.hpp"
#include "auth/microsoft.hpp"
#include "auth_fixture.hpp"
#include "fakes/auth_sign_in.hpp"

namespace vdh::auth {
namespace {

using namespace std::chrono_literals;

class LoginTest : public testing::AuthTest {
 protected:
  // Login blocks until the window resolves, so it runs on its own thread while the test closes or
  // cancels the window; the future carries its result back.
  std::future<Result<Json>> start_login() {
    return std::async(std::launch::async, [this] { return login(app, *st); });
  }
  // Success collapses to "(success)" so rows can compare outcomes as plain text.
  static std::string text_of(const Result<Json>& r) { return r ? std::string("(success)") : r.error().text(); }
};

// The callback runs when login opens its window. Loading the authorize page is allowed, while the
// redirect navigation returns false because login takes it over. A redirect load count of zero
// shows the redirect page itself was never fetched.
TEST_F(LoginTest, SignsInThroughTheWindowAndEveryHop) {
  std::optional<ExternalWindowSpec> seen;
  app.on_window_opened([&](WindowId id, const ExternalWindowSpec& spec) {
    seen = spec;
    ASSERT_TRUE(app.navigate(id, spec.url));  // Microsoft's own pages load normally
    std::string next = fakes::follow_authorize_page(spec.url);
    ASSERT_TRUE(next.starts_with(stand_ins.redirect_url("code=")));
    EXPECT_FALSE(app.navigate(id, next));  // the redirect itself is blocked
  });

  auto player = login(app, *st);
  ASSERT_TRUE(player) << player.error().text();
  EXPECT_EQ(*player, fakes::AuthStandIns::player());

  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->label, "msa");
  EXPECT_EQ(seen->url, microsoft_authorize_url(*st->settings));
  EXPECT_EQ(seen->title, "Sign in with Microsoft");
  EXPECT_EQ(seen->width, 500);
  EXPECT_EQ(seen->height, 650);
  EXPECT_FALSE(app.find_window("msa")) << "the sign-in window is closed afterwards";
  EXPECT_EQ(stand_ins.redirect_loads(), 0);

  // The expected chain is the authorize page followed by the same token chain that resume uses.
  std::vector<std::string> want = {"authorize"};
  want.insert(want.end(), fakes::AuthStandIns::sign_in_chain().begin(), fakes::AuthStandIns::sign_in_chain().end());
  EXPECT_EQ(stand_ins.chain(), want);
  EXPECT_TRUE(stand_ins.violations().empty()) << stand_ins.violations()[0];

  auto s = session();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->token, stand_ins.last_session_token());
  EXPECT_EQ(s->uuid, fakes::AuthStandIns::kProfileId);
  EXPECT_EQ(s->name, fakes::AuthStandIns::kProfileName);
  EXPECT_FALSE(s->access_token.empty());
  EXPECT_EQ(stored(), stand_ins.last_refresh_token());
}

// `access_denied` is matched exactly and case-sensitively as a cancel. Any other error becomes
// "Microsoft sign-in failed: " plus the error. A redirect with neither code nor error counts as a
// cancel. A bad code gets the token endpoint's description. A valid code wins over an error sent
// alongside it.
TEST_F(LoginTest, RedirectOutcomes) {
  std::string code = stand_ins.issue_code("M.C5_BAY.2.U.both-code");
  struct Case {
    std::string query;
    std::string want;  // "(success)" or the failure text
  };
  const Case cases[] = {
      {"error=access_denied&error_description=The+user+has+denied+access", "Sign-in cancelled."},
      {"error=invalid_scope&error_description=The+provided+scope+is+invalid", "Microsoft sign-in failed: invalid_scope"},
      {"error=Access_Denied", "Microsoft sign-in failed: Access_Denied"},
      {"error=access_denied2", "Microsoft sign-in failed: access_denied2"},
      {"error=", "Microsoft sign-in failed: "},
      {"lc=1033", "Sign-in cancelled."},
      {"", "Sign-in cancelled."},
      {"code=", "The provided value for the 'code' parameter is not valid."},
      {"code=M.C5_BAY.2.U.unknown", "The provided value for the 'code' parameter is not valid."},
      {"code=" + net::percent_encode(code) + "&error=server_error", "(success)"},
  };
  fakes::play_sign_in_windows(app);
  for (const auto& c : cases) {
    // A failed sign-in leaves the earlier one alone.
    set_session({"old-session-token", "old-mc", "old-uuid", "Old"});
    store_token("M.C5_BL2.-old-refresh-token");
    stand_ins.set_authorize_answer(c.query);
    auto r = login(app, *st);
    EXPECT_EQ(text_of(r), c.want) << c.query;
    EXPECT_FALSE(app.find_window("msa")) << c.query;
    if (!r) {
      EXPECT_EQ(session()->token, "old-session-token") << c.query;
      EXPECT_EQ(stored(), "M.C5_BL2.-old-refresh-token") << c.query;
    }
  }
  EXPECT_EQ(stand_ins.redirect_loads(), 0);
}

// Closing the window by hand ends the waiting login as a cancel, and no token request follows. The
// ten-second wait turns a hang into a failure.
TEST_F(LoginTest, ClosingTheWindowCancels) {
  auto pending = start_login();
  auto id = app.wait_for_window("msa");
  ASSERT_TRUE(id);
  app.user_close(*id);
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(text_of(pending.get()), "Sign-in cancelled.");
  EXPECT_TRUE(stand_ins.chain().empty()) << "no token request after a cancel";
}

// With no window open, the first call does nothing; the second closes the waiting window and the
// login ends as cancelled.
TEST_F(LoginTest, CancelLoginClosesTheWaitingWindow) {
  cancel_login(app);  // nothing open: nothing happens
  auto pending = start_login();
  ASSERT_TRUE(app.wait_for_window("msa"));
  cancel_login(app);
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(text_of(pending.get()), "Sign-in cancelled.");
  EXPECT_FALSE(app.find_window("msa"));
}

// Starting a second login cancels the first. The first login's cleanup must not close the second
// window, which then completes once the test sends it to its redirect.
TEST_F(LoginTest, ANewerLoginCancelsTheWaitingOne) {
  auto first = start_login();
  auto first_window = app.wait_for_window("msa");
  ASSERT_TRUE(first_window);

  std::promise<WindowId> second_window;
  // This replaces the earlier callback, so only the second window's id is captured; the promise is
  // set once.
  app.on_window_opened([&](WindowId id, const ExternalWindowSpec&) { second_window.set_value(id); });
  auto second = start_login();
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(text_of(first.get()), "Sign-in cancelled.");

  auto fut = second_window.get_future();
  ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
  WindowId id = fut.get();
  EXPECT_NE(id, *first_window);
  EXPECT_EQ(app.find_window("msa"), id) << "the older login's end does not close the newer window";
  auto url = app.window_spec(id)->url;
  EXPECT_FALSE(app.navigate(id, fakes::follow_authorize_page(url)));
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  auto player = second.get();
  EXPECT_TRUE(player) << player.error().text();
}

// The window system's failure text is returned unchanged as the login's error.
TEST_F(LoginTest, AWindowThatCannotBeBuiltIsTheAnswer) {
  app.fail_open_window("the web view could not be created");
  auto r = login(app, *st);
  EXPECT_EQ(text_of(r), "the web view could not be created");
}

// The code exchange still happens, so the chain stops after "token". The store's write error then
// fails the sign-in, and no session is kept.
TEST_F(LoginTest, AFailingCredentialStoreFailsTheSignInAfterTheExchange) {
  store->fail_writes("No default store has been set, so cannot search or create entries");
  auto r = fakes::sign_in(*st, app);
  EXPECT_EQ(text_of(r), "No default store has been set, so cannot search or create entries");
  EXPECT_EQ(stand_ins.chain(), (std::vector<std::string>{"authorize", "token"}));
  EXPECT_FALSE(session());
}

}  // namespace
}  // namespace vdh::auth
