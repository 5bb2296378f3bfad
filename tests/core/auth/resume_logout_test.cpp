#include <gtest/gtest.h>

#include "auth/commands.hpp"
#include "auth_fixture.hpp"

namespace vdh::auth {
namespace {

class ResumeTest : public testing::AuthTest {};

TEST_F(ResumeTest, NothingStoredAnswersNullWithoutARequest) {
  // With an empty store, resume answers null as a success and sends no request at all.
  auto r = resume(*st);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ResumeTest, AnUnreadableEntryCountsAsNothingStored) {
  store_token("M.C5_BL2.-unreadable");
  // fail_reads makes reading the stored entry fail, and resume treats that exactly like an empty
  // store rather than reporting an error.
  store->fail_reads(true);
  auto r = resume(*st);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ResumeTest, SignsInAgainFromTheStoredTokenAndStoresTheNewOne) {
  std::string old_token = stand_ins.issue_refresh_token();
  store_token(old_token);
  auto r = resume(*st);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, fakes::AuthStandIns::player());
  EXPECT_EQ(stand_ins.chain(), fakes::AuthStandIns::sign_in_chain());
  // The text after << is only evaluated when the check fails, so violations()[0] is read only when
  // the list is not empty.
  EXPECT_TRUE(stand_ins.violations().empty()) << stand_ins.violations()[0];
  EXPECT_NE(stored(), old_token);
  EXPECT_EQ(stored(), stand_ins.last_refresh_token());
  ASSERT_TRUE(session());
  EXPECT_EQ(session()->token, stand_ins.last_session_token());
}

TEST_F(ResumeTest, ARevokedTokenIsForgotten) {
  store_token(stand_ins.issue_refresh_token());
  stand_ins.revoke_refresh_tokens();
  // After revocation only the token step is reached. The entry is erased and the answer is null,
  // not an error.
  auto r = resume(*st);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->is_null());
  EXPECT_FALSE(stored());
  EXPECT_EQ(stand_ins.chain(), (std::vector<std::string>{"token"}));

  // The log is cleared so the second call is counted alone: with nothing stored it must answer
  // without any request.
  stand_ins.clear_log();
  r = resume(*st);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(stand_ins.received_count(), 0u) << "the next start answers at once";
}

TEST_F(ResumeTest, NoUsableAnswerKeepsTheTokenForTheNextStart) {
  std::string token = stand_ins.issue_refresh_token();
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string type;
  };
  // Three token-step answers that cannot be decoded. Each must fail with a decoding error, keep
  // the stored token and show no secret in its text.
  const Case cases[] = {
      {"gateway page", 503, "<html>Service Unavailable</html>", "text/html"},
      {"empty answer", 200, "", "application/json"},
      {"cut-off JSON", 200, R"({"access_token":"EwB)", "application/json"},
  };
  for (const auto& c : cases) {
    store_token(token);
    stand_ins.answer_step(Step::Token, c.status, c.body, c.type);
    auto r = resume(*st);
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error().text().starts_with("error decoding response body")) << r.error().text();
    EXPECT_EQ(stored(), token) << c.what;
    expect_no_secret_in(r.error().text());
  }
}

TEST_F(ResumeTest, OfflineKeepsTheToken) {
  auto s = fakes::settings_for(server.base_url());
  // Nothing listens on loopback port 1, so the token request cannot connect. The error names the
  // URL, the token stays stored and no session is set.
  s.microsoft_account_base = "https://127.0.0.1:1";  // nothing listens there
  auto offline = fakes::make_launcher(s);
  offline->credentials = store;
  std::string token = stand_ins.issue_refresh_token();
  store_token(token);
  auto r = resume(*offline);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("error sending request for url (https://127.0.0.1:1/oauth20_token.srf)"))
      << r.error().text();
  EXPECT_EQ(stored(), token);
  expect_no_secret_in(r.error().text());
  EXPECT_FALSE(offline->session.with([](const std::optional<Session>& x) { return x.has_value(); }));
}

TEST_F(ResumeTest, AServiceRefusalKeepsTheNewToken) {
  store_token(stand_ins.issue_refresh_token());
  // The refusal comes after the token step has already issued a new refresh token, so the new
  // token is kept even though no session exists.
  stand_ins.answer_step(Step::ServiceLogin, 403, R"({"error":"Banned"})");
  auto r = resume(*st);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "website login failed (403 Forbidden)");
  EXPECT_EQ(stored(), stand_ins.last_refresh_token());
  EXPECT_FALSE(session());
}

class LogoutTest : public testing::AuthTest {};

TEST_F(LogoutTest, EndsTheServiceSessionAndForgetsEverything) {
  store_token(stand_ins.issue_refresh_token());
  ASSERT_TRUE(resume(*st));
  std::string token = session()->token;
  stand_ins.clear_log();

  // logout sends one DELETE to the session path with the session token as a bearer header, then
  // clears both the stored token and the session.
  ASSERT_TRUE(logout(*st));
  EXPECT_FALSE(stored());
  EXPECT_FALSE(session());
  auto sent = stand_ins.received("/api/launcher/session");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "DELETE");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token);
  EXPECT_EQ(stand_ins.ended_sessions(), std::vector<std::string>{token});
  EXPECT_TRUE(stand_ins.violations().empty()) << stand_ins.violations()[0];

  // Twice: nothing left to do.
  stand_ins.clear_log();
  // A second logout has neither a token nor a session, so it sends nothing.
  ASSERT_TRUE(logout(*st));
  EXPECT_EQ(stand_ins.received_count(), 0u);
}

TEST_F(LogoutTest, WithoutASessionNothingIsSent) {
  // Without a session only the stored token is erased and no request is made.
  store_token("M.C5_BL2.-left-over");
  ASSERT_TRUE(logout(*st));
  EXPECT_FALSE(stored());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LogoutTest, AnUnreachableServiceDoesNotMatter) {
  // The service URL points where nothing listens. logout still succeeds, erases the token and
  // clears the session set by hand below.
  auto offline = fakes::make_launcher(fakes::settings_for("https://127.0.0.1:1"));
  offline->credentials = store;
  store_token("M.C5_BL2.-offline");
  offline->session.with([](std::optional<Session>& s) { s = Session{"t", "m", "u", "n"}; });
  EXPECT_TRUE(logout(*offline));
  EXPECT_FALSE(stored());
  EXPECT_FALSE(offline->session.with([](const std::optional<Session>& s) { return s.has_value(); }));
}

TEST_F(LogoutTest, AnErrorAnswerIsIgnored) {
  set_session({"session-token-x", "m", "u", "n"});
  // A 500 answer to the session end is ignored, and the local session is cleared anyway.
  stand_ins.answer_step(Step::SessionEnd, 500, R"({"error":"down"})");
  EXPECT_TRUE(logout(*st));
  EXPECT_FALSE(session());
}

}  // namespace
}  // namespace vdh::auth
