/*
 * Tests update::boot, which reads the version record from the service and the updater manifest,
 * then answers Json holding version, required, update and website. The fixture serves a changeable
 * record at /api/launcher/version and publishes manifests through UpdateServer on the same
 * HttpsServer. The MinisignKey's public key goes into Settings. Tests check how minLauncherVersion
 * sets required against the running 0.1.27, and when an offered update is reported. They also
 * check that updater failures give a null update without failing boot, and that service failures
 * fail boot with the HTTP client's text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "fakes/fake_app_handle.hpp"
#include "fakes/https_server.hpp"
#include "fakes/test_support.hpp"
#include "fakes/update_server.hpp"
#include "fakes/update_signing.hpp"
#include "update/commands.hpp"

namespace vdh::update {
namespace {

using fakes::TempDir;

class BootTest : public ::testing::Test {
 protected:
  BootTest() {
    server.server().Get("/api/launcher/version", [this](const httplib::Request&, httplib::Response& res) {
      // The lock is needed because serve_record changes the record on the test thread while server
      // threads answer.
      std::lock_guard lock(m);
      res.status = record_status;
      res.set_content(record, "application/json");
    });
  }

  void serve_record(std::string body, int status = 200) {
    std::lock_guard lock(m);
    record = std::move(body);
    record_status = status;
  }

  // Each call builds a fresh launcher state, so it sees the record and settings current at that
  // moment.
  Result<Json> run(Settings settings) {
    auto st = fakes::make_launcher(std::move(settings));
    return boot(app, *st);
  }
  Result<Json> run() { return run(settings()); }

  Settings settings() {
    Settings s = fakes::settings_for(server.base_url());
    // The fixture key's public half is configured, so manifests signed with it can verify.
    s.updater_pubkey = key.public_key_setting();
    return s;
  }

  // Members initialize in declaration order. dir comes before app and key, which use its path, and
  // server comes before updates, which is built on it.
  TempDir dir{"vdh-boot"};
  fakes::FakeAppHandle app{dir / "data"};
  fakes::HttpsServer server;
  fakes::UpdateServer updates{server};
  fakes::MinisignKey key{dir / "key"};
  std::mutex m;
  // "{}" has no minimum, so required stays false unless a test serves another record.
  std::string record = "{}";
  int record_status = 200;
};

TEST_F(BootTest, RequiredFollowsTheServiceMinimum) {
  struct Case {
    const char* record;
    bool required;
  };
  // Only a valid string above 0.1.27 makes an update required. Absent, null, numeric or non-object
  // records do not. 0.1.27-rc.1 orders below 0.1.27, while 0.1.28-alpha orders above it.
  const Case cases[] = {
      {R"({"minecraft":"1.20.1"})", false},  // absent
      {R"({"minLauncherVersion":null})", false},
      {R"({"minLauncherVersion":27})", false},
      {R"([1,2,3])", false},  // not an object
      {R"({"minLauncherVersion":"0.0.0"})", false},
      {R"({"minLauncherVersion":"0.1.27"})", false},  // equal
      {R"({"minLauncherVersion":"0.1.26"})", false},
      {R"({"minLauncherVersion":"0.0.99"})", false},
      {R"({"minLauncherVersion":"0.1.27-rc.1"})", false},  // a pre-release of the running numbers
      {R"({"minLauncherVersion":"0.1.28"})", true},
      {R"({"minLauncherVersion":"0.2.0"})", true},
      {R"({"minLauncherVersion":"1.0.0"})", true},
      {R"({"minLauncherVersion":"0.1.28-alpha"})", true},
      {R"({"minLauncherVersion":"0.1.27+build.5"})", true},  // build metadata orders after none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    serve_record(c.record);
    auto info = run();
    ASSERT_TRUE(info) << info.error().text();
    // Nothing is published here, so update is null, and website is the service base url.
    EXPECT_EQ(*info, (Json{{"version", "0.1.27"},
                           {"required", c.required},
                           {"update", nullptr},
                           {"website", server.base_url()}}));
  }
}

TEST_F(BootTest, InvalidMinimumFailsWithTheParserTextBeforeAnyUpdateCheck) {
  // An update is published so that any manifest fetch would be counted; the final zero shows the
  // minimum fails first.
  updates.publish({.version = "0.1.28", .package = "p", .signature = "sig"});
  const std::pair<const char*, const char*> cases[] = {
      {R"({"minLauncherVersion":""})", "empty string, expected a semantic version"},
      {R"({"minLauncherVersion":"1.2"})", "unexpected end of input while parsing patch version number"},
      {R"({"minLauncherVersion":"0.1.27 "})", "unexpected character ' ' after patch version number"},
      {R"({"minLauncherVersion":"v0.1.27"})", "unexpected character 'v' while parsing major version number"},
  };
  for (const auto& [body, error] : cases) {
    SCOPED_TRACE(body);
    serve_record(body);
    auto info = run();
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text(), error);
  }
  EXPECT_EQ(updates.manifest_requests(), 0u);
}

TEST_F(BootTest, AnswersTheOfferedUpdateOnlyWhenNewer) {
  // Only strictly newer versions are offered. 0.1.27+hotfix counts as newer, while 0.1.27-rc.9 and
  // 0.1.3 do not.
  const std::pair<const char*, Json> cases[] = {
      {"0.1.28", "0.1.28"},
      {"1.0.0-beta.2", "1.0.0-beta.2"},
      {"0.1.27+hotfix", "0.1.27+hotfix"},
      {"0.1.27", nullptr},
      {"0.1.27-rc.9", nullptr},
      {"0.1.3", nullptr},
  };
  for (const auto& [version, expected] : cases) {
    SCOPED_TRACE(version);
    updates.publish({.version = version, .package = "p", .signature = "sig"});
    auto info = run();
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ((*info)["update"], expected);
    // The record is still "{}", so required stays false whatever is offered.
    EXPECT_EQ((*info)["required"], false);
  }
}

TEST_F(BootTest, BrokenUpdateFacilityGivesNullAndANormalAnswer) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void(Settings&)> adjust;
  };
  const Case cases[] = {
      {"manifest missing", [&] { updates.serve_manifest("not found", 404); }, {}},
      {"manifest server error", [&] { updates.serve_manifest("{}", 500); }, {}},
      {"manifest not JSON", [&] { updates.serve_manifest("<html>", 200); }, {}},
      {"manifest without version", [&] { updates.serve_manifest(R"({"platforms":{}})", 200); }, {}},
      {"manifest version invalid", [&] { updates.serve_manifest(R"({"version":"v9","platforms":{}})", 200); }, {}},
      {"no package for this platform",
       [&] { updates.publish({.version = "0.1.28", .package = "p", .signature = "s", .platform_key = "other-x86_64"}); },
       {}},
      {"unsigned package", [&] { updates.publish({.version = "0.1.28", .package = "p"}); }, {}},
      {"no public key configured",
       [&] { updates.publish({.version = "0.1.28", .package = "p", .signature = "s"}); },
       [](Settings& s) { s.updater_pubkey.clear(); }},
      {"updater does not trust the test CA",
       [&] { updates.publish({.version = "0.1.28", .package = "p", .signature = "s"}); },
       [](Settings& s) { s.extra_ca_file = "/nonexistent/ca.pem"; }},
  };
  // A minimum of 0.1.28 is above the running version, so required must stay true even when the
  // updater fails.
  serve_record(R"({"minLauncherVersion":"0.1.28"})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Settings s = settings();
    if (c.adjust) c.adjust(s);
    // The shared client keeps trusting the test CA; only the updater's settings change.
    Settings shared = settings();
    auto st = fakes::make_launcher(shared);
    // The launcher was built from shared, and only its settings pointer is swapped to s
    // afterwards.
    st->settings = std::make_shared<const Settings>(s);
    auto info = boot(app, *st);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ((*info)["update"], nullptr);
    EXPECT_EQ((*info)["required"], true);
  }
}

TEST_F(BootTest, AnUpdateEndpointThatNeverAnswersCountsAsNoUpdate) {
  updates.publish({.version = "0.1.28", .package = "p", .signature = "sig"});
  // The manifest request is held unanswered. The 1 s stall limit ends it, and release frees the
  // handler after boot returns.
  updates.hold_manifest();
  serve_record(R"({"minLauncherVersion":"0.1.0"})");
  Settings s = settings();
  s.stall_timeout = std::chrono::seconds(1);
  auto info = run(s);
  updates.release();
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ((*info)["update"], nullptr);
  EXPECT_EQ((*info)["required"], false);
}

TEST_F(BootTest, UpdateCheckUsesItsOwnClientAndUserAgent) {
  updates.publish({.version = "0.1.28", .package = "p", .signature = "sig"});
  auto info = run();
  ASSERT_TRUE(info) << info.error().text();
  // One request goes to each endpoint, with different user agents, and the record request carries
  // no authorization.
  auto record_reqs = server.requests_to("/api/launcher/version");
  auto manifest_reqs = server.requests_to("/launcher/latest.json");
  ASSERT_EQ(record_reqs.size(), 1u);
  ASSERT_EQ(manifest_reqs.size(), 1u);
  EXPECT_EQ(record_reqs[0].header("user-agent"), "Vdh-Launcher/0.1.27");
  EXPECT_FALSE(record_reqs[0].has_header("authorization"));
  EXPECT_EQ(manifest_reqs[0].header("user-agent"), "Vdh-Launcher-Updater/0.1.27");
  EXPECT_EQ(updates.package_requests(), 0u);  // boot never downloads
}

TEST_F(BootTest, ServiceFailureFailsBootWithTheClientText) {
  updates.publish({.version = "0.1.28", .package = "p", .signature = "sig"});
  // A 503, then a non-JSON body, then a closed port each fail boot with the client's own text. The
  // manifest is never fetched in any of them.
  serve_record("down", 503);
  auto info = run();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().text(),
            "HTTP status server error (503 Service Unavailable) for url (" + server.base_url() + "/api/launcher/version)");

  serve_record("<html>oops</html>");
  info = run();
  ASSERT_FALSE(info);
  EXPECT_TRUE(info.error().text().starts_with("error decoding response body: ")) << info.error().text();

  Settings unreachable = settings();
  unreachable.service_base = "https://127.0.0.1:1";
  info = run(unreachable);
  ASSERT_FALSE(info);
  EXPECT_TRUE(info.error().text().starts_with("error sending request for url (https://127.0.0.1:1/api/launcher/version)"))
      << info.error().text();
  EXPECT_EQ(updates.manifest_requests(), 0u);
}

}  // namespace
}  // namespace vdh::update
