/*
 * Checks Client against an HttpsServer whose certificate comes from TestCa, asserting on both the
 * Client's results and the server's own request log. For each test the fixture registers three
 * routes and builds one client that trusts the test CA. Tests send Request values (method, url,
 * headers, optional body, optional sink) and compare what came back with what the server recorded.
 * They cover the exact header set, the error text of send_checked, connection reuse, certificate
 * refusal, streaming to a sink, the stall limit, and that malformed exchanges leave no stray
 * answers for later requests. A last test pins form_encode and percent_encode.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fakes/https_server.hpp"
#include "fakes/test_support.hpp"
#include "net/http_client.hpp"

namespace vdh::net {
namespace {

using fakes::HttpsServer;
using fakes::TestCa;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // /json answers a fixed JSON body, which body_json, the stall cases and the connection tests
    // all rely on.
    server.server().Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok":true})", "application/json");
    });
    // /echo returns the request body, so a test can compare what left the client with what came
    // back.
    server.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "text/plain");
    });
    // /gone answers 404 with no body; send_checked turns that status into its error text.
    server.server().Delete("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // The CA file is what lets the client accept the server's certificate. A fatal ASSERT in SetUp
    // stops gtest from running the test body, so later tests never see a null client.
    auto c = Client::create({std::string(kUserAgent), TestCa::get().ca_file.string()});
    ASSERT_TRUE(c) << c.error().text();
    client = *c;
  }
  HttpsServer server;
  std::shared_ptr<Client> client;
};

// No caller headers and no body. The server must see exactly host, user-agent and content-length,
// with a length of "0" for the empty POST.
TEST_F(HttpClientTest, SendsOnlyTheHeadersAskedFor) {
  auto r = client->send({"POST", server.base_url() + "/echo", {}, std::nullopt, {}});
  ASSERT_TRUE(r) << r.error().text();
  auto log = server.requests_to("/echo");
  ASSERT_EQ(log.size(), 1u);
  std::set<std::string> names;
  for (const auto& [k, v] : log[0].headers) names.insert(k);
  EXPECT_EQ(names, (std::set<std::string>{"host", "user-agent", "content-length"}));
  // This pins the value of kUserAgent as it goes out on the wire.
  EXPECT_EQ(log[0].header("user-agent"), "Vdh-Launcher/0.1.27");
  EXPECT_EQ(log[0].header("content-length"), "0");
}

TEST_F(HttpClientTest, CallerHeadersAndBodyGoOutUnchanged) {
  Request req{"POST", server.base_url() + "/echo",
              {{"Content-Type", "application/json"}, {"Authorization", "Bearer abc"}}, std::string(R"({"a":1})"), {}};
  auto r = client->send(req);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"a":1})");
  auto log = server.requests_to("/echo");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header("content-type"), "application/json");
  EXPECT_EQ(log[0].header("authorization"), "Bearer abc");
  // Even with a body present, the client adds neither accept nor expect on its own.
  EXPECT_FALSE(log[0].has_header("accept"));
  EXPECT_FALSE(log[0].has_header("expect"));
}

TEST_F(HttpClientTest, StatusErrorsAndJsonBodies) {
  auto ok = client->send_checked({"GET", server.base_url() + "/json", {}, std::nullopt, {}});
  ASSERT_TRUE(ok);
  auto j = body_json(*ok);
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["ok"], true);

  auto gone = client->send_checked({"DELETE", server.base_url() + "/gone", {}, std::nullopt, {}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), ErrorKind::Http);
  // The text pins the status code, the reason phrase and the full url.
  EXPECT_EQ(gone.error().text(), "HTTP status client error (404 Not Found) for url (" + server.base_url() + "/gone)");
  // The failed DELETE reached the server exactly once, so send_checked did not repeat it.
  EXPECT_EQ(server.count("DELETE", "/gone"), 1u);
}

TEST_F(HttpClientTest, ReusesOneConnection) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(client->send({"GET", server.base_url() + "/json", {}, std::nullopt, {}}));
  // cpp-httplib logs remote ports only through its own headers; count via a handler instead.
  std::set<std::string> ports;
  // This route is registered after the first five requests, while the server is running. Each call
  // records the remote port of the connection that carried it.
  server.server().Get("/port", [&](const httplib::Request& req, httplib::Response& res) {
    ports.insert(std::to_string(req.remote_port));
    res.set_content("x", "text/plain");
  });
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(client->send({"GET", server.base_url() + "/port", {}, std::nullopt, {}}));
  // Five requests from a single port means one kept connection carried them all.
  EXPECT_EQ(ports.size(), 1u);
}

TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
  // This client lacks the test CA file, so it must refuse the server's certificate.
  auto plain = Client::create({std::string(kUserAgent), ""});
  ASSERT_TRUE(plain);
  auto r = (*plain)->send({"GET", server.base_url() + "/json", {}, std::nullopt, {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Http);
  // An empty log shows the refusal happened before any HTTP request reached a handler.
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(HttpClientTest, StreamsBodiesToTheSink) {
  std::string got;
  long status = 0;
  // The sink receives the response head and each body chunk. Because the body goes to the sink,
  // r->body stays empty.
  Request req{"GET", server.base_url() + "/json", {}, std::nullopt, [&](const Response& head, std::string_view c) {
                status = head.status;
                got.append(c);
                return true;
              }};
  auto r = client->send(req);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(got, R"({"ok":true})");
  EXPECT_EQ(status, 200);
}

TEST_F(HttpClientTest, StallLimitEndsAQuietExchange) {
  // Shared with the handler, which may still be unwinding when the test body ends.
  auto released = std::make_shared<std::atomic<bool>>(false);
  // hold polls every 10 ms until released is set. The captured shared_ptr keeps the flag alive for
  // handlers still running after the test body returns.
  auto hold = [released] {
    while (!released->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // /quiet-head stalls before any response header is written.
  server.server().Get("/quiet-head", [hold](const httplib::Request&, httplib::Response& res) {
    hold();
    res.set_content("late", "text/plain");
  });
  server.server().Get("/quiet-body", [hold](const httplib::Request&, httplib::Response& res) {
    // The provider announces 2048 bytes but writes only the first 1024, then blocks on its second
    // call. /quiet-body therefore stalls in the middle of the body, after the head has arrived.
    res.set_content_provider(2048, "text/plain", [hold](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) {
        hold();
        return false;
      }
      sink.write(std::string(1024, 'x').data(), 1024);
      return true;
    });
  });
  for (const char* path : {"/quiet-head", "/quiet-body"}) {
    SCOPED_TRACE(path);
    Request req;
    req.url = server.base_url() + path;
    // The limit is 1 second, and each path must fail with exactly the text stall_error_text builds
    // for that url.
    req.stall_timeout = std::chrono::seconds(1);
    auto r = client->send(req);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), stall_error_text(req.url, std::chrono::seconds(1)));
  }
  // Releasing the flag lets the held handlers finish, so the unlimited request below can receive
  // "late".
  released->store(true);
  // Without a limit the same exchange simply waits.
  auto r = client->send({"GET", server.base_url() + "/quiet-head", {}, std::nullopt, {}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->body, "late");
}

// Exchanges the stand-in server answers more than once: it answers an error before reading
// the whole request, or leaves a GET's body unread, and then answers what is left as further
// requests. Whatever the odd exchange ends in, every later request gets its own answer.
TEST_F(HttpClientTest, NoExchangeLeavesAnswersForTheNextRequest) {
  server.server().Get("/other", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("other", "text/plain");
  });
  struct Case {
    const char* name;
    Request odd;
  };
  const std::string base = server.base_url();
  // The odd requests are a 5000-character method, a 200 KiB path, a PUT body ending in blank CRLF
  // lines, and a GET whose body holds a complete second request.
  const Case cases[] = {
      {"a method the server does not know", {std::string(5000, 'X'), base + "/json", {}, std::nullopt, {}}},
      {"a path too long for the server", {"GET", base + "/" + std::string(200 * 1024, 'a'), {}, std::nullopt, {}}},
      {"an error before the body is read", {"PUT", base + "/json", {}, std::string("{\"a\":1}\r\n\r\n"), {}}},
      {"a GET body the server leaves unread", {"GET", base + "/json", {}, std::string("GET /other HTTP/1.1\r\nHost: x\r\n\r\n"), {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This warm-up request means the odd one travels over an already kept connection.
    ASSERT_TRUE(client->send({"GET", base + "/json", {}, std::nullopt, {}}));  // a kept connection to begin with
    (void)client->send(c.odd);
    // The loop alternates /json and /other, so a leftover answer for either path would show up as
    // the wrong body.
    for (int i = 0; i < 4; ++i) {
      const char* path = i % 2 ? "/other" : "/json";
      auto r = client->send({"GET", base + path, {}, std::nullopt, {}});
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(r->status, 200) << path;
      EXPECT_EQ(r->body, i % 2 ? "other" : R"({"ok":true})") << path;
    }
  }
}

TEST(Encoding, FormAndPercent) {
  // Form encoding turns spaces into + and reserved characters into %XX. percent_encode writes a
  // space as %20 and leaves ~ as it is.
  EXPECT_EQ(form_encode({{"scope", "XboxLive.signin offline_access"}, {"redirect_uri", "https://a/b?c=d"}}),
            "scope=XboxLive.signin+offline_access&redirect_uri=https%3A%2F%2Fa%2Fb%3Fc%3Dd");
  EXPECT_EQ(percent_encode("a b/~"), "a%20b%2F~");
}

}  // namespace
}  // namespace vdh::net
