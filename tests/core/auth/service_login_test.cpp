#include "auth/service_login.hpp"

#include <gtest/gtest.h>

#include "auth/microsoft.hpp"
#include "auth/post_json.hpp"
#include "auth_fixture.hpp"

namespace vdh::auth {
namespace {

// A code with a registered phrase gets the phrase after a space. A code without one, such as 299
// or 599, comes back as the bare number.
TEST(StatusWithReason, EveryRegisteredCodeHasItsPhrase) {
  struct Case {
    long status;
    const char* want;
  };
  const Case cases[] = {
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {408, "408 Request Timeout"},
      {410, "410 Gone"},
      {413, "413 Content Too Large"},
      {422, "422 Unprocessable Content"},
      {425, "425 Too Early"},
      {451, "451 Unavailable For Legal Reasons"},
      {501, "501 Not Implemented"},
      {511, "511 Network Authentication Required"},
      {299, "299"},  // no registered phrase: the code alone
      {599, "599"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_with_reason(c.status), c.want);
}

class ServiceLoginTest : public testing::AuthTest {
 protected:
  // Runs a fresh code exchange so each call yields a new token answer. On failure it records the
  // test failure and returns an empty Json, so the caller still proceeds.
  Json microsoft_answer() {
    auto answer = exchange_code(*st, stand_ins.issue_code());
    EXPECT_TRUE(answer) << answer.error().text();
    return answer ? *answer : Json();
  }
  std::string base() const { return server.base_url(); }
};

TEST_F(ServiceLoginTest, WithoutANewRefreshTokenTheStoredOneStays) {
  // With no refresh token in the answer the store is never written (writes() stays 0), so the
  // earlier token survives.
  stand_ins.omit_refresh_token(true);
  store_token("M.C5_BL2.-kept-refresh-token");
  auto player = service_login(*st, microsoft_answer());
  ASSERT_TRUE(player) << player.error().text();
  EXPECT_EQ(stored(), "M.C5_BL2.-kept-refresh-token");
  EXPECT_EQ(store->writes(), 0);
  EXPECT_TRUE(stand_ins.violations().empty()) << stand_ins.violations()[0];
}

TEST_F(ServiceLoginTest, FailuresOfEachHop) {
  const std::string xsts_url = base() + "/xsts/authorize";
  const std::string no_xbox = "This Microsoft account has no Xbox profile. Sign in once at minecraft.net first.";
  const std::string child = "Child accounts must be added to a family by an adult first.";
  struct Case {
    Step step;
    int status;
    std::string body;
    std::string want;  // exact, or a prefix when it ends with "*"
  };
  // The integer XErr values 2148916233 and 2148916238 map to fixed messages at each hop shown, but
  // only as JSON integers. The same value as a string or a float, another integer, an empty body
  // or an HTML page falls back to "<url> failed (<status>) <body>". There, a body that is not JSON
  // prints as null. A 404 profile has its own message, and a service-login failure shows only the
  // status, never the body.
  const Case cases[] = {
      {Step::Xsts, 401, R"({"Identity":"0","XErr":2148916233,"Message":""})", no_xbox},
      {Step::Xsts, 401, R"({"XErr":2148916238})", child},
      {Step::XboxUser, 400, R"({"XErr":2148916238})", child},
      {Step::MinecraftLogin, 403, R"({"XErr":2148916233})", no_xbox},
      {Step::Join, 403, R"({"XErr":2148916233})", no_xbox},
      {Step::Xsts, 401, R"({"XErr":"2148916233"})", xsts_url + R"( failed (401 Unauthorized) {"XErr":"2148916233"})"},
      {Step::Xsts, 401, R"({"XErr":2148916233.0})", xsts_url + R"( failed (401 Unauthorized) {"XErr":2148916233.0})"},
      {Step::Xsts, 401, R"({"XErr":-2146233083})", xsts_url + R"( failed (401 Unauthorized) {"XErr":-2146233083})"},
      {Step::Xsts, 401, "", xsts_url + " failed (401 Unauthorized) null"},
      {Step::Xsts, 503, "<html>busy</html>", xsts_url + " failed (503 Service Unavailable) null"},
      {Step::MinecraftLogin, 200, R"({"username":"x","access_token":7})", "no Minecraft token"},
      {Step::MinecraftLogin, 200, "", "no Minecraft token"},
      {Step::Challenge, 500, R"({"error":"down"})",
       "HTTP status server error (500 Internal Server Error) for url (" + base() + "/api/p2p/challenge)"},
      {Step::Challenge, 200, "challenge", "error decoding response body*"},
      {Step::Profile, 404, R"({"errorType":"NOT_FOUND"})", "This Microsoft account doesn't own Minecraft."},
      {Step::Profile, 401, "", "HTTP status client error (401 Unauthorized) for url (" + base() + "/minecraft/profile)"},
      {Step::Profile, 200, "<html></html>", "error decoding response body*"},
      {Step::Join, 500, R"({"error":"x"})",
       base() + R"(/session/minecraft/join failed (500 Internal Server Error) {"error":"x"})"},
      {Step::ServiceLogin, 403, R"({"error":"Banned"})", "website login failed (403 Forbidden)"},
      {Step::ServiceLogin, 500, "", "website login failed (500 Internal Server Error)"},
      {Step::ServiceLogin, 422, R"({"error":"Name taken"})", "website login failed (422 Unprocessable Content)"},
      {Step::Xsts, 451, "", xsts_url + " failed (451 Unavailable For Legal Reasons) null"},
      {Step::ServiceLogin, 200, "<html></html>", "error decoding response body*"},
  };
  for (const auto& c : cases) {
    // Labels every failure with the step, status and body of its row.
    SCOPED_TRACE(fakes::AuthStandIns::step_name(c.step) + " " + std::to_string(c.status) + " " + c.body);
    // An earlier session is set first, so the checks below can show that a failed login leaves it
    // untouched.
    set_session({"earlier-session", "earlier-mc", "u", "n"});
    // Scripted answers are cleared before the code exchange so an earlier row cannot break it. The
    // log is cleared after it so the chain shows only service_login's hops. The failing answer is
    // scripted last.
    stand_ins.clear_answers();
    Json answer = microsoft_answer();
    stand_ins.clear_log();
    stand_ins.answer_step(c.step, c.status, c.body);
    auto r = service_login(*st, answer);
    ASSERT_FALSE(r);
    // A trailing * marks a prefix: it is cut off and only the start of the error text is compared.
    if (c.want.ends_with("*")) {
      EXPECT_TRUE(r.error().text().starts_with(c.want.substr(0, c.want.size() - 1))) << r.error().text();
    } else {
      EXPECT_EQ(r.error().text(), c.want);
    }
    // The chain stops at the failing hop, leaves the earlier Session and keeps the new token.
    ASSERT_FALSE(stand_ins.chain().empty());
    EXPECT_EQ(stand_ins.chain().back(), fakes::AuthStandIns::step_name(c.step));
    EXPECT_EQ(session()->token, "earlier-session");
    // The refresh token from the answer is stored even though a later hop failed.
    EXPECT_EQ(stored(), json_string(answer, "refresh_token"));
  }
}

TEST_F(ServiceLoginTest, AProfileWithoutANameFailsAfterTheJoin) {
  // A profile holding only an id lets the chain reach join, and only then is the missing name
  // reported.
  stand_ins.set_profile({{"id", fakes::AuthStandIns::kProfileId}});
  auto r = service_login(*st, microsoft_answer());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "no Minecraft profile");
  EXPECT_EQ(stand_ins.chain().back(), "join");
  EXPECT_TRUE(stand_ins.violations().empty()) << stand_ins.violations()[0];
}

TEST_F(ServiceLoginTest, MissingTokenOrPlayerInTheServiceAnswer) {
  // A service answer with a token but no player succeeds with null. The session keeps the token
  // with an empty uuid and name.
  stand_ins.set_service_login_answer(Json{{"token", "session-without-player"}});
  auto r = service_login(*st, microsoft_answer());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(session()->token, "session-without-player");
  EXPECT_EQ(session()->uuid, "");
  EXPECT_EQ(session()->name, "");

  // A uuid that is a number is passed back unchanged in the result, but it leaves the session's
  // uuid empty. The session takes only the string name.
  stand_ins.set_service_login_answer(Json{{"player", {{"uuid", 5}, {"name", "Only"}}}});
  r = service_login(*st, microsoft_answer());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Json{{"uuid", 5}, {"name", "Only"}}));
  EXPECT_EQ(session()->token, "");
  EXPECT_EQ(session()->uuid, "");
  EXPECT_EQ(session()->name, "Only");
}

TEST_F(ServiceLoginTest, AnEmptyXuiListLeavesTheUserHashEmpty) {
  // With an empty xui list the user hash is empty, so the identity token sent reads "x=;" followed
  // directly by the XSTS token.
  stand_ins.answer_step(Step::Xsts, 200, R"({"Token":"xsts-fixed-token-value","DisplayClaims":{"xui":[]}})");
  (void)service_login(*st, microsoft_answer());
  auto sent = stand_ins.received("/authentication/login_with_xbox");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"identityToken":"XBL3.0 x=;xsts-fixed-token-value"})");
}

TEST_F(ServiceLoginTest, TokensEchoedInErrorAnswersAreMasked) {
  stand_ins.echo_in_errors(true);
  for (Step step : {Step::XboxUser, Step::Xsts, Step::MinecraftLogin, Step::Join}) {
    SCOPED_TRACE(fakes::AuthStandIns::step_name(step));
    stand_ins.clear_answers();
    Json answer = microsoft_answer();
    stand_ins.answer_step(step, 400, R"({"error":"bad request"})");
    auto r = service_login(*st, answer);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("[redacted]"), std::string::npos) << r.error().text();
    expect_no_secret_in(r.error().text());
  }
}

}  // namespace
}  // namespace vdh::auth
