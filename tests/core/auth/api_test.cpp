/*
 * Exercises the launcher API layer in two ways. Table tests check the pure checks directly: the
 * path allow-list, the join-code and HTTP-method tests, and how a response body becomes JSON.
 * `ApiTest` then sends real requests through `api()` to the fixture's HTTPS server. Its echo route
 * reflects the method, target, body, content type and authorization header it received. Its added
 * canned route answers with whatever status, body and type the test last chose. A raw recorder and
 * an unreachable port cover what reaches the wire and what a transport failure looks like.
 */
#include "auth/api.hpp"

#include <gtest/gtest.h>

#include "auth/commands.hpp"
#include "auth/service.hpp"
#include "auth_fixture.hpp"
#include "fakes/auth_tcp_targets.hpp"

namespace vdh::auth {
namespace {

// The table encodes the allow-list rules. A p2p path passes only for an exact uppercase GET of
// "list" or an 8-byte ASCII join code. A launcher path passes for any method, since methods are
// judged separately, once it is at least the 14 bytes of "/api/launcher/". ".." anywhere, the
// query included, is refused, and so is a percent-encoded dot in either case. Spaces, control
// bytes, DEL, non-ASCII bytes and '#' are refused. Single dots and empty segments pass.
TEST(ApiAllowList, Cases) {
  struct Case {
    const char* method;
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      // p2p: GET only, "list" or a join code
      {"GET", "/api/p2p/list", true},
      {"get", "/api/p2p/list", false},
      {"POST", "/api/p2p/list", false},
      {"GET", "/api/p2p/list?x=1", false},
      {"GET", "/api/p2p/AB12cd34", true},
      {"GET", "/api/p2p/AB12cd3", false},    // 7
      {"GET", "/api/p2p/AB12cd345", false},  // 9
      {"GET", "/api/p2p/AB12-d34", false},
      {"GET", "/api/p2p/AB12\xC3\xA9" "d3", false},  // a non-ASCII letter, 8 bytes
      {"GET", "/api/p2p/", false},
      {"DELETE", "/api/p2p/AB12cd34", false},
      {"GET", "/api/p2p/challenge", false},
      {"GET", "/api/p2p/../launcher/me", false},
      // launcher: any method, at least 14 bytes
      {"GET", "/api/launcher/", true},
      {"FOO", "/api/launcher/", true},
      {"GET", "/api/launcher", false},  // 13 bytes
      {"GET", "/api/launcher/me", true},
      {"POST", "/api/launcher/queue/join", true},
      {"GET", "/api/launcher/leaderboard?limit=100", true},
      {"GET", "/api/launcher/./me", true},
      {"GET", "/api/launcher//me", true},
      {"GET", "/api/launcher/../admin", false},
      {"GET", "/api/launcher/a..b", false},
      {"GET", "/api/launcher/me?q=..", false},
      {"GET", "/api/launcher/%2e%2e/admin", false},
      {"GET", "/api/launcher/%2E%2E/admin", false},
      {"GET", "/api/launcher/%2eprofile", false},
      {"GET", "/api/launcher/me%2", true},
      {"GET", "/api/launcher/%252e", true},  // an encoded percent, not an encoded dot
      // bytes that would not go out as written
      {"GET", "/api/launcher/me me", false},
      {"GET", "/api/launcher/me\t", false},
      {"GET", "/api/launcher/me\r\nX-Injected: 1", false},
      {"GET", std::string("/api/launcher/me\0x", 18), false},
      {"GET", "/api/launcher/me\x7f", false},
      {"GET", "/api/launcher/caf\xC3\xA9", false},
      {"GET", "/api/launcher/me#frag", false},
      // length
      {"GET", "/api/launcher/" + std::string(kMaxApiPath - 14, 'a'), true},
      {"GET", "/api/launcher/" + std::string(kMaxApiPath - 13, 'a'), false},
      {"GET", "/api/launcher/" + std::string(200 * 1024, 'a'), false},
      // elsewhere
      {"GET", "/api/launchers/me", false},
      {"GET", "/API/launcher/me", false},
      {"GET", "api/launcher/me", false},
      {"GET", "/api/admin/users", false},
      {"GET", "/", false},
      {"GET", "", false},
      {"GET", "/launcher/latest.json", false},
  };
  // Streaming the method and path after the check names the failing row, since the table has no
  // per-row labels.
  for (const auto& c : cases) EXPECT_EQ(is_api_request_allowed(c.method, c.path), c.allowed) << c.method << " " << c.path;
}

// A join code is exactly 8 ASCII letters or digits. "ABCDEFG\n" is 8 bytes but fails on the
// newline, and the non-ASCII row fails although its byte count is 8.
TEST(ApiJoinCode, Cases) {
  for (const char* yes : {"ABCDEFGH", "abcdefgh", "01234567", "a1B2c3D4"}) EXPECT_TRUE(is_join_code(yes)) << yes;
  for (const char* no : {"", "ABCDEFG", "ABCDEFGHI", "ABCD-FGH", "ABCD FGH", "ABC\xC3\xA9" "FGH", "ABCDEFG\n"})
    EXPECT_FALSE(is_join_code(no)) << no;
}

// Only the three methods the page uses pass, spelled exactly in uppercase. There is no case
// folding or trimming, and an overlong string is refused outright. `substr(0, 20)` keeps the
// 5000-byte case from flooding the failure message.
TEST(ApiMethod, OnlyThePagesMethods) {
  for (const char* yes : {"GET", "POST", "DELETE"}) EXPECT_TRUE(is_http_method(yes)) << yes;
  for (const std::string& no : std::vector<std::string>{"", "get", "Post", "PATCH", "PUT", "HEAD", "OPTIONS", "TRACE", "CONNECT", "M-SEARCH", "GE T",
                         "GET\r\n", "GET:", "(GET)", std::string(5000, 'X')})
    EXPECT_FALSE(is_http_method(no)) << no.substr(0, 20);
}

// An empty body gives null. A body that parses as exactly one JSON value, with surrounding
// whitespace allowed, gives that value. Anything else, including whitespace alone or two values in
// a row, comes back unchanged as a JSON string. An invalid byte inside a parsed string is replaced
// rather than failing the parse.
TEST(ApiAnswerValue, BodiesAsJson) {
  EXPECT_EQ(answer_value(""), Json(nullptr));
  EXPECT_EQ(answer_value(" [1, 2] \n"), Json::array({1, 2}));
  EXPECT_EQ(answer_value("queued"), Json("queued"));
  EXPECT_EQ(answer_value("  "), Json("  "));
  EXPECT_EQ(answer_value("[1] [2]"), Json("[1] [2]"));
  EXPECT_EQ(answer_value("<h1>502</h1>"), Json("<h1>502</h1>"));
  EXPECT_EQ(answer_value("\"ok\xFF\""), Json("ok\xEF\xBF\xBD"));
}

class ApiTest : public testing::AuthTest {
 protected:
  // The route is added to the fixture's server once per test. The server answers on its own
  // thread, so the handler reads the shared fields under the same mutex that `canned()` writes
  // them under.
  void SetUp() override {
    // A path that answers whatever the test asks for.
    server.server().Get("/api/launcher/canned", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard l(m);
      res.status = status;
      res.set_content(body, content_type);
    });
  }
  // This sets the answer for every later request to the canned route until it is called again; the
  // content type defaults to JSON.
  void canned(int s, std::string b, std::string type = "application/json") {
    std::lock_guard l(m);
    status = s;
    body = std::move(b);
    content_type = std::move(type);
  }
  // Success and failure are flattened into one string, compact JSON or "error: " plus the text, so
  // a table row can hold either outcome.
  std::string text_of(const Result<Json>& r) { return r ? to_compact(*r) : "error: " + r.error().text(); }

  // This guards `status`, `body` and `content_type` between the test thread and the server's
  // handler thread.
  std::mutex m;
  int status = 200;
  std::string body;
  std::string content_type;
};

// With no session, the echo reports no authorization header. After `set_session` it reports
// "Bearer " plus the session's token. A request without a body reports no content type.
TEST_F(ApiTest, SendsTheBearerOnlyWithASession) {
  auto r = api(*st, "GET", "/api/launcher/echo", std::nullopt);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["authorization"], Json(nullptr));

  set_session({"session-token-abc", "mc", "u", "n"});
  r = api(*st, "GET", "/api/launcher/echo", std::nullopt);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["authorization"], "Bearer session-token-abc");
  EXPECT_EQ((*r)["contentType"], Json(nullptr));
}

TEST_F(ApiTest, BodyMethodAndPathGoOutAsGiven) {
  // The dot segments, the double slash and the unsorted query reach the server untouched. The JSON
  // body is serialized compactly with keys in sorted order, so "a" comes before "z" and "b" before
  // "y".
  auto r = api(*st, "POST", "/api/launcher/echo/./x//y?b=2&a=1", Json{{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["method"], "POST");
  EXPECT_EQ((*r)["target"], "/api/launcher/echo/./x//y?b=2&a=1");
  EXPECT_EQ((*r)["contentType"], "application/json");
  EXPECT_EQ((*r)["body"], R"({"a":{"b":null,"y":true},"z":1})");

  // A null body is no body.
  r = api(*st, "POST", "/api/launcher/echo", Json(nullptr));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["body"], "");
  EXPECT_EQ((*r)["contentType"], Json(nullptr));
}

// The recorder sees the raw request line, so any path normalisation or method rewriting by the
// HTTP client would show up here. A second launcher is pointed at the recorder for this.
TEST_F(ApiTest, MethodAndPathReachTheWireAsWritten) {
  fakes::RawHttpRecorder wire;
  auto raw = fakes::make_launcher(fakes::settings_for(wire.base_url()));
  for (const char* method : {"GET", "POST", "DELETE"}) {
    auto r = api(*raw, method, "/api/launcher/./x//y/.?q=/./", std::nullopt);
    ASSERT_TRUE(r) << r.error().text();
  }
  // One request line is expected per method, in the order sent, each with the path exactly as
  // written.
  EXPECT_EQ(wire.request_lines(), (std::vector<std::string>{"GET /api/launcher/./x//y/.?q=/./ HTTP/1.1",
                                                             "POST /api/launcher/./x//y/.?q=/./ HTTP/1.1",
                                                             "DELETE /api/launcher/./x//y/.?q=/./ HTTP/1.1"}));
}

// Each case must be refused before any connection is made. The empty request log on the fixture's
// server at the end checks this for all rows together.
TEST_F(ApiTest, RefusalsSendNothing) {
  struct Case {
    std::string method;
    std::string path;
    const char* want;
    std::optional<Json> body = std::nullopt;
  };
  // The rows show the order of checks. The allow-list runs first, so "GE T" on an admin path
  // reports a bad path while the same method on the echo path reports an invalid method. The body
  // check comes after the method check and refuses a body only on GET and DELETE.
  const Case cases[] = {
      {"GET", "/api/launcher/" + std::string(200 * 1024, 'a'), "bad path"},
      {std::string(5000, 'X'), "/api/launcher/echo", "invalid HTTP method"},
      {"PATCH", "/api/launcher/echo", "invalid HTTP method"},
      {"get", "/api/launcher/echo", "invalid HTTP method"},
      {"GET", "/api/launcher/echo", "a GET request carries no body", Json{{"a", 1}}},
      {"DELETE", "/api/launcher/queue", "a DELETE request carries no body", Json("x")},
      {"GET", "/api/admin", "bad path"},
      {"GE T", "/api/admin", "bad path"},  // the allow-list comes first
      {"POST", "/api/p2p/list", "bad path"},
      {"GET", "/api/launcher/../version", "bad path"},
      {"GET", "/api/launcher/me me", "bad path"},
      {"", "/api/launcher/echo", "invalid HTTP method"},
      {"GE T", "/api/launcher/echo", "invalid HTTP method"},
      {"GET\r\nX: y", "/api/launcher/echo", "invalid HTTP method"},
  };
  for (const auto& c : cases) {
    auto r = api(*st, c.method, c.path, c.body);
    EXPECT_EQ(text_of(r), std::string("error: ") + c.want) << c.method.substr(0, 20) << " " << c.path.substr(0, 40);
  }
  EXPECT_TRUE(server.requests().empty());
}

// A 2xx answer goes through the same body-to-JSON rule, so an empty body or a 204 gives null. A
// 401 always gives the fixed sign-in-again text. Any other failure status uses the body's "error"
// field when it is a string in a JSON object, and otherwise falls back to "HTTP " plus the status.
TEST_F(ApiTest, AnswersAndStatuses) {
  struct Case {
    int status;
    std::string body;
    std::string type;
    std::string want;
  };
  const Case cases[] = {
      {200, "", "application/json", "null"},
      {200, "queued", "text/plain", R"("queued")"},
      {200, R"([{"id":1}])", "application/json", R"([{"id":1}])"},
      {204, "", "application/json", "null"},
      {401, R"({"error":"Token expired"})", "application/json", "error: Session expired. Sign in again."},
      {500, R"({"error":"Queue is closed"})", "application/json", "error: Queue is closed"},
      {400, R"({"error":5})", "application/json", "error: HTTP 400"},
      {500, "<html>oops</html>", "text/html", "error: HTTP 500"},
      {502, "", "text/plain", "error: HTTP 502"},
      {404, R"(["error"])", "application/json", "error: HTTP 404"},
  };
  // A session is set so that the 401 row runs with a bearer attached, making the check below
  // meaningful.
  set_session({"session-token-abc", "mc", "u", "n"});
  for (const auto& c : cases) {
    canned(c.status, c.body, c.type);
    EXPECT_EQ(text_of(api(*st, "GET", "/api/launcher/canned", std::nullopt)), c.want) << c.status << " " << c.body;
  }
  // An expired-session answer reports the error but leaves the stored session unchanged.
  EXPECT_EQ(session()->token, "session-token-abc") << "a 401 leaves the session to the page";
}

// The server's error text echoes the bearer token, and the token is replaced by "[redacted]"
// before the text is returned.
TEST_F(ApiTest, TheSessionTokenNeverReachesAnErrorText) {
  set_session({"session-token-secret-1", "mc", "u", "n"});
  canned(500, R"({"error":"bad bearer session-token-secret-1"})");
  auto r = api(*st, "GET", "/api/launcher/canned", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "bad bearer [redacted]");
}

// Nothing listens on port 1 of the loopback address. The error is the HTTP client's own message,
// which names the full URL that was requested.
TEST_F(ApiTest, TransportFailureIsTheClientsText) {
  auto s = fakes::settings_for("https://127.0.0.1:1");
  auto offline = fakes::make_launcher(s);
  auto r = api(*offline, "GET", "/api/launcher/me", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("error sending request for url (https://127.0.0.1:1/api/launcher/me)"))
      << r.error().text();
}

TEST_F(ApiTest, LauncherVersionRecord) {
  auto v = fetch_launcher_version(*st);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)["minecraft"], "1.20.1");
  EXPECT_TRUE(stand_ins.violations().empty()) << stand_ins.violations()[0];

  stand_ins.answer_step(Step::Version, 503, "");
  v = fetch_launcher_version(*st);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(),
            "HTTP status server error (503 Service Unavailable) for url (" + server.base_url() + "/api/launcher/version)");
  stand_ins.answer_step(Step::Version, 200, "maintenance", "text/plain");
  v = fetch_launcher_version(*st);
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().text().starts_with("error decoding response body")) << v.error().text();
}

}  // namespace
}  // namespace vdh::auth
