#include "auth/microsoft.hpp"

#include <gtest/gtest.h>

#include "auth_fixture.hpp"

namespace vdh::auth {
namespace {

using testing::AuthTest;

// Only the account base is set; every other setting keeps its default.
Settings live_settings() {
  Settings s;
  s.microsoft_account_base = "https://login.live.com";
  return s;
}

// The redirect URI and scope are percent-encoded inside the query, with the space in the scope
// written as %20.
TEST(MicrosoftAuthorizeUrl, IsTheDesktopFlowWithEncodedRedirectAndScope) {
  EXPECT_EQ(microsoft_authorize_url(live_settings()),
            "https://login.live.com/oauth20_authorize.srf?client_id=00000000402b5328&response_type=code"
            "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
            "&scope=XboxLive.signin%20offline_access&prompt=select_account");
}

// `query_value` returns the first matching pair. Both key and value are form-decoded, with '+'
// becoming a space and %XX decoded. Key matching is exact and case-sensitive, and a key without
// '=' gives an empty value. Reading stops at '#', a stray '%' is kept, and invalid bytes are
// replaced.
TEST(MicrosoftQueryValue, DecodesFormPairs) {
  struct Case {
    const char* url;
    const char* name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"https://x/p?code=abc", "code", "abc"},
      {"https://x/p?a=1&code=M.C5%2B%2Fx+y", "code", "M.C5+/x y"},
      {"https://x/p?code=first&code=second", "code", "first"},
      {"https://x/p?code=", "code", ""},
      {"https://x/p?code", "code", ""},
      {"https://x/p?co%64e=enc", "code", "enc"},  // the key is decoded too
      {"https://x/p?Code=abc", "code", std::nullopt},
      {"https://x/p?xcode=abc", "code", std::nullopt},
      {"https://x/p", "code", std::nullopt},
      {"https://x/p?code=a#frag", "code", "a"},
      {"https://x/p?code=100%", "code", "100%"},  // a stray percent stays
      {"https://x/p?code=%FF", "code", "\xEF\xBF\xBD"},
      {"https://x/p?error=access_denied&error_description=The+user+said+no", "error", "access_denied"},
  };
  for (const auto& c : cases) EXPECT_EQ(query_value(c.url, c.name), c.want) << c.url;
}

// A URL is caught only when it begins with the exact redirect URL, checked case-sensitively with
// https. A code is returned as is, an error is returned with a leading '!', and neither gives
// nullopt. Code is read before error, so "code=abc&error=server_error" gives "abc".
TEST(MicrosoftDesktopRedirect, OnlyTheRedirectIsCaughtAndReadsCodeBeforeError) {
  const auto s = live_settings();
  const std::string r = "https://login.live.com/oauth20_desktop.srf";
  struct Case {
    std::string url;
    bool caught;
    SignInMessage message;
  };
  const Case cases[] = {
      {"https://login.live.com/oauth20_authorize.srf?client_id=1", false, {}},
      {"https://login.live.com/ppsecure/post.srf", false, {}},
      {"https://login.live.com/OAUTH20_DESKTOP.SRF?code=abc", false, {}},
      {"https://login.live.com/oauth20_desktop.sr", false, {}},
      {"http://login.live.com/oauth20_desktop.srf?code=abc", false, {}},
      {r + "?code=abc", true, "abc"},
      {r + "?code=abc&error=server_error", true, "abc"},
      {r + "?error=invalid_scope&error_description=bad+scope", true, "!invalid_scope"},
      {r + "?error=access_denied", true, "!access_denied"},
      {r + "?lc=1033", true, std::nullopt},
      {r, true, std::nullopt},
      {r + "x?code=more", true, "more"},  // anything that merely begins with it
      {r + "?code=a%20b+c", true, "a b c"},
  };
  for (const auto& c : cases) {
    auto got = read_desktop_redirect(s, c.url);
    ASSERT_EQ(got.has_value(), c.caught) << c.url;
    if (got) {
      EXPECT_EQ(*got, c.message) << c.url;
    }
  }
}

// Only a non-empty message is required from the parser; its wording is not pinned.
TEST(MicrosoftCheckUrl, ReportsTheParsersMessage) {
  EXPECT_TRUE(check_url("https://login.live.com/oauth20_authorize.srf?a=b"));
  auto bad = check_url("not a url");
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().text().empty());
}

class TokenEndpointTest : public AuthTest {};

// Fields go out in alphabetical order and are form-encoded. In the code, the space becomes '+',
// and '+', '/', '&' and '=' become %2B, %2F, %26 and %3D. The redirect URI is built from the fake
// server's loopback address and port.
TEST_F(TokenEndpointTest, CodeExchangeSendsTheFormInOrder) {
  std::string code = stand_ins.issue_code("M.C5 code+with/marks&=");
  auto answer = exchange_code(*st, code);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_TRUE(json_string(*answer, "access_token"));
  EXPECT_TRUE(json_string(*answer, "refresh_token"));
  EXPECT_TRUE(stand_ins.violations().empty()) << stand_ins.violations()[0];
  auto sent = stand_ins.received("/oauth20_token.srf");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            std::string("client_id=00000000402b5328&code=M.C5+code%2Bwith%2Fmarks%26%3D&grant_type=authorization_code"
                        "&redirect_uri=https%3A%2F%2F127.0.0.1%3A") +
                std::to_string(server.port()) + "%2Foauth20_desktop.srf");
}

// The body is read whatever the status. An `access_token` means success, even alongside a 500 or a
// numeric error. Otherwise a JSON object with a string "error" is a refusal, using
// `error_description` when it is a string and the generic text when not. A body that is not JSON
// is a decoding failure, not a refusal.
TEST_F(TokenEndpointTest, AnswersAreReadWhateverTheStatus) {
  struct Case {
    int status;
    std::string body;
    std::string content_type;
    bool ok;
    bool refused;
    std::string text;  // the failure's text, or "" to only require one
  };
  const Case cases[] = {
      {400, R"({"error":"invalid_grant","error_description":"The code has expired."})", "application/json", false, true,
       "The code has expired."},
      {400, R"({"error":"invalid_request"})", "application/json", false, true, "Microsoft sign-in failed"},
      {400, R"({"error":"invalid_request","error_description":7})", "application/json", false, true,
       "Microsoft sign-in failed"},
      {200, R"({"error":5,"access_token":"a"})", "application/json", true, false, ""},
      {500, R"({"access_token":"a"})", "application/json", true, false, ""},
      {200, "<html><body>Service unavailable</body></html>", "text/html", false, false, "error decoding response body"},
      {200, "", "application/json", false, false, "error decoding response body"},
  };
  for (const auto& c : cases) {
    stand_ins.answer_step(Step::Token, c.status, c.body, c.content_type);
    auto answer = request_microsoft_token(*st, {{"client_id", "00000000402b5328"},
                                                {"refresh_token", "R"},
                                                {"grant_type", "refresh_token"}});
    ASSERT_EQ(answer.has_value(), c.ok) << c.body;
    if (!c.ok) {
      EXPECT_EQ(answer.error().refused, c.refused) << c.body;
      EXPECT_TRUE(answer.error().error.text().starts_with(c.text)) << answer.error().error.text();
    }
  }
}

// A connection failure is not a refusal. Its text names the unreachable host and port but never
// contains the refresh token that was being sent.
TEST_F(TokenEndpointTest, TransportFailureIsNoRefusal) {
  auto s = fakes::settings_for(server.base_url());
  s.microsoft_account_base = "https://127.0.0.1:1";
  auto offline = fakes::make_launcher(s);
  auto answer = refresh_microsoft_token(*offline, "M.C5_BL2.-refresh-token-offline");
  ASSERT_FALSE(answer);
  EXPECT_FALSE(answer.error().refused);
  EXPECT_NE(answer.error().error.text().find("127.0.0.1:1"), std::string::npos) << answer.error().error.text();
  EXPECT_EQ(answer.error().error.text().find("M.C5_BL2.-refresh-token-offline"), std::string::npos);
}

TEST_F(TokenEndpointTest, AnEchoedRefreshTokenIsMaskedInTheError) {
  std::string token = stand_ins.issue_refresh_token();
  stand_ins.echo_in_errors(true);
  stand_ins.answer_step(Step::Token, 400, R"({"error":"invalid_grant","error_description":"Bad token"})");
  auto answer = refresh_microsoft_token(*st, token);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().refused);
  EXPECT_TRUE(answer.error().error.text().starts_with("Bad token")) << answer.error().error.text();
  expect_no_secret_in(answer.error().error.text());
}

}  // namespace
}  // namespace vdh::auth
