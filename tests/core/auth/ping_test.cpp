/*
 * Checks the address parsing and the TCP probe behind the ping command. split_host_port must
 * accept host:port text and reject each malformed form listed. ping must always answer a JSON
 * value rather than an error: an integer of milliseconds when the connect succeeds, and null on
 * any failure. The probes run only against local listeners from the fakes, one open and one
 * silent, so no outside network is touched.
 */
#include "auth/ping.hpp"

#include <gtest/gtest.h>

#include "auth/commands.hpp"
#include "fakes/auth_tcp_targets.hpp"

namespace vdh::auth {
namespace {

using namespace std::chrono_literals;

TEST(PingHostText, NeedsAHostAndAPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // Each row holds the input, whether it parses, and the host and port expected. A bracketed IPv6
  // host comes back without its brackets, but the unbracketed "::1:80" is refused. Ports of 0 or
  // 65536 are refused, as are ports with a sign, a space or a letter, and hosts holding @ or /.
  const Case cases[] = {
      {"127.0.0.1:25565", true, "127.0.0.1", 25565},
      {"eu.ping.example:443", true, "eu.ping.example", 443},
      {"[::1]:80", true, "::1", 80},
      {"127.0.0.1", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {":80", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:80a", false, "", 0},
      {"host:-1", false, "", 0},
      {"host: 80", false, "", 0},
      {"::1:80", false, "", 0},
      {"user@host:80", false, "", 0},
      {"host/path:80", false, "", 0},
      {"[]:80", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    auto got = split_host_port(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    // Host and port are compared only for accepted texts, since a refusal carries no value.
    if (got) {
      EXPECT_EQ(got->host, c.host);
      EXPECT_EQ(got->port, c.port);
    }
  }
}

TEST(Ping, AnOpenLoopbackPortAnswersWholeMilliseconds) {
  fakes::OpenPort open;
  // r being true shows only that the call did not fail. The value inside must be a whole number of
  // milliseconds, kept under 2000 for a loopback connect.
  auto r = ping("127.0.0.1:" + std::to_string(open.port()));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->is_number_integer()) << r->dump();
  EXPECT_GE(r->get<std::int64_t>(), 0);
  EXPECT_LT(r->get<std::int64_t>(), 2000);
  // A name in place of an address must also connect, so names are resolved before the probe.
  auto named = ping_host("localhost:" + std::to_string(open.port()));
  EXPECT_TRUE(named);
}

TEST(Ping, FailuresAnswerNull) {
  int closed_port = 0;
  {
    // The listener is destroyed at the end of this block, so the port it held now refuses
    // connections.
    fakes::OpenPort gone;
    closed_port = gone.port();
  }  // nobody listens there any more
  // Covers a missing port, text that does not parse and a closed port. Each still yields a present
  // result that holds null.
  for (std::string host : {std::string("127.0.0.1"), std::string("no port"), "127.0.0.1:" + std::to_string(closed_port)}) {
    auto r = ping(host);
    ASSERT_TRUE(r) << host;
    EXPECT_TRUE(r->is_null()) << host << " " << r->dump();
  }
}

TEST(Ping, AnAddressThatNeverAnswersGivesNullAtTheLimit) {
  fakes::SilentPort silent;
  // The elapsed time is measured on steady_clock, so clock changes cannot skew it. At least 1.5 s
  // shows the probe waited for its limit rather than giving up at once.
  auto start = std::chrono::steady_clock::now();
  auto r = ping("127.0.0.1:" + std::to_string(silent.port()));
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null()) << r->dump();
  // Bounded by the probe's own limit, not by the system's connect time-out (minutes).
  EXPECT_GE(waited, 1500ms);
  EXPECT_LT(waited, 5s);
}

}  // namespace
}  // namespace vdh::auth
