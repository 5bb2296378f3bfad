/*
 * Drives install_update end to end against a local HTTPS fake that serves an update manifest and a
 * package signed with a key made for each test. The fixture puts an old launcher script in a
 * temporary bin folder, points the launcher's settings at the fake server and trusts the test key.
 * Each test then publishes a release, runs the update and checks the outcome. A success must
 * replace the file byte for byte, keep it executable, leave no other file in the folder and ask
 * for one restart. Every refusal must leave the old script, the folder listing and the app's
 * restart and exit counters as they were.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "fakes/fake_app_handle.hpp"
#include "fakes/https_server.hpp"
#include "fakes/test_support.hpp"
#include "fakes/update_server.hpp"
#include "fakes/update_signing.hpp"
#include "net/http_client.hpp"
#include "update/commands.hpp"
#include "update/self_install.hpp"
#include "update/signature.hpp"

namespace fs = std::filesystem;

namespace vdh::update {
namespace {

using fakes::base64_encode;
using fakes::read_file;
using fakes::TempDir;
using fakes::UpdateRelease;

// Content of the installed launcher before any update. expect_untouched compares against it, so
// loops that install successfully must write it back before the next case.
const std::string kOldLauncher = "#!/bin/sh\necho old launcher 0.1.27\n";

// Builds pseudo-random bytes from a fixed seed, so every fixture gets the same package and a
// failure reproduces on every run.
std::string make_package(std::size_t size) {
  std::mt19937 rng(42);
  std::string out(size, '\0');
  // Each character keeps only the low byte of the generator's 32-bit output.
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

// Shared setup: one temporary tree per test, one fake server, one signing key, and a launcher
// whose settings trust that key.
class InstallUpdateTest : public ::testing::Test {
 protected:
  // Writes the old launcher with mode 0755, so a replacement can be checked for keeping the
  // owner's execute bit. It then builds settings aimed at the fake server's base URL.
  InstallUpdateTest() {
    fakes::write_file(target, kOldLauncher);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    Settings s = fakes::settings_for(server.base_url());
    s.updater_pubkey = key.public_key_setting();
    st = fakes::make_launcher(s);
  }

  // Installs over the fixture's own target path. Tests that need another path call install_update
  // directly.
  Result<void> run() { return install_update(app, *st, target); }

  // directory_iterator gives no fixed order, so the result is only ever compared against one-entry
  // lists.
  std::vector<std::string> bin_listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(target.parent_path())) names.push_back(e.path().filename().string());
    return names;
  }

  // The state every failing case must leave: the old content, no temporary file beside it, and
  // neither a restart nor an exit requested.
  void expect_untouched() {
    EXPECT_EQ(read_file(target), kOldLauncher);
    EXPECT_EQ(bin_listing(), std::vector<std::string>{"vdh-launcher"});
    EXPECT_EQ(app.restarts(), 0);
    EXPECT_EQ(app.exits(), 0);
  }

  // Signs the data with a trusted comment that names the file and the given version. legacy
  // switches to the mode the first test calls legacy; the default is the pre-hashed one. The
  // result is base64, as the manifest carries it.
  std::string signed_for(const std::string& data, const std::string& version, bool legacy = false) {
    return base64_encode(key.sign(data, "timestamp:1714564800\tfile:vdh-launcher\tversion:" + version, legacy));
  }

  // Members are built in declaration order before the constructor body runs. target needs dir and
  // updates needs server, so reordering these fields would use them before they exist.
  TempDir dir{"vdh-update"};
  fs::path target = dir / "bin" / "vdh-launcher";
  fakes::FakeAppHandle app{dir / "data"};
  fakes::HttpsServer server;
  fakes::UpdateServer updates{server};
  fakes::MinisignKey key{dir / "key"};
  std::unique_ptr<Launcher> st;
  // 300 * 1024 + 123 = 307323 bytes. That is large enough to arrive in several progress steps, and
  // it is not a whole number of KiB, so the last piece is short.
  std::string package = make_package(300 * 1024 + 123);
};

// Three variants run in one fixture: both signature modes with a Content-Length, and the
// pre-hashed mode over a chunked response where the total is unknown.
TEST_F(InstallUpdateTest, InstallsASignedUpdateWithProgressAndRestarts) {
  struct Case {
    const char* name;
    bool legacy;
    bool content_length;
  };
  const Case cases[] = {
      {"pre-hashed, announced length", false, true},
      {"legacy, announced length", true, true},
      {"pre-hashed, chunked", false, false},
  };
  int restarts = 0;
  std::size_t events_before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the old script back each round, because the previous round replaced it with the
    // package.
    fakes::write_file(target, kOldLauncher);
    updates.publish({.version = "0.1.28",
                     .package = package,
                     .signature = signed_for(package, "0.1.28", c.legacy),
                     .content_length = c.content_length});
    auto r = run();
    ASSERT_TRUE(r) << r.error().text();
    // The fake app keeps counting across rounds, so the expected restart count grows by one each
    // time.
    EXPECT_EQ(app.restarts(), ++restarts);
    EXPECT_EQ(app.exits(), 0) << "the executable was replaced: a restart, not an end";
    EXPECT_TRUE(read_file(target) == package);  // byte for byte
    EXPECT_EQ(bin_listing(), std::vector<std::string>{"vdh-launcher"});
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);

    // Progress events pile up across rounds, so events_before skips the ones recorded by earlier
    // rounds.
    auto all = app.events_named("update-progress");
    std::vector<fakes::RecordedEvent> events(all.begin() + static_cast<std::ptrdiff_t>(events_before), all.end());
    events_before = all.size();
    // More than one event shows that progress is reported per piece and not only at the end.
    ASSERT_GT(events.size(), 1u);
    std::uint64_t last = 0;
    for (const auto& e : events) {
      ASSERT_EQ(e.payload.size(), 2u) << e.payload.dump();
      auto done = e.payload.at("done").get<std::uint64_t>();
      EXPECT_GT(done, last);  // the first one already counts the first chunk
      last = done;
      if (c.content_length) {
        EXPECT_EQ(e.payload.at("total"), package.size());
      } else {
        EXPECT_TRUE(e.payload.at("total").is_null());
      }
    }
    // The final done equals the package length, 307323 bytes for this fixture.
    EXPECT_EQ(last, package.size());
  }
  // The download goes out with the updater's own user agent.
  auto downloads = server.requests_to("/launcher/packages/launcher");
  ASSERT_FALSE(downloads.empty());
  // The user agent carries the running version, 0.1.27, not the 0.1.28 being fetched.
  EXPECT_EQ(downloads.back().header("user-agent"), "Vdh-Launcher-Updater/0.1.27");
}

// Installing through a symlink must write the file it points to and leave the link itself a link.
TEST_F(InstallUpdateTest, FollowsALinkToTheRealFile) {
  fs::path link = dir / "launcher-link";
  fs::create_symlink(target, link);
  updates.publish({.version = "0.1.28", .package = package, .signature = signed_for(package, "0.1.28")});
  auto r = install_update(app, *st, link);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(read_file(target) == package);
}

TEST_F(InstallUpdateTest, RefusalsLeaveTheLauncherIntactAndRunning) {
  fakes::MinisignKey stranger(dir / "stranger");
  std::string tampered = package;
  // Flips one bit of the middle byte (index 153661 of 307323), so the size and nearly all of the
  // content still match.
  tampered[package.size() / 2] ^= 0x40;
  std::string url = updates.package_url();
  // Signed by a key the launcher does not trust. The expected error names both key ids as
  // key_id_text prints them.
  std::string sig_other_key = base64_encode(stranger.sign(package, "version:0.1.28"));
  auto id_of = [](const fakes::MinisignKey& k) { return key_id_text(parse_public_key(k.public_key_line())->key_id); };
  std::string wrong_key = "the update is signed with key " + id_of(stranger) + ", not with the trusted key " + id_of(key);

  struct Case {
    const char* name;
    UpdateRelease release;
    std::string error;
  };
  const Case cases[] = {
      {"tampered package",
       {.package = tampered, .signature = signed_for(package, "0.1.28")},
       "the update package does not match its signature"},
      {"tampered package, legacy signature",
       {.package = tampered, .signature = signed_for(package, "0.1.28", true)},
       "the update package does not match its signature"},
      {"wrong key",
       {.package = package, .signature = sig_other_key},
       wrong_key},
      {"signature for another version",
       {.package = package, .signature = signed_for(package, "0.1.29")},
       "the update signature does not name version 0.1.28 (trusted comment: "
       "timestamp:1714564800\tfile:vdh-launcher\tversion:0.1.29)"},
      {"signature without a version",
       {.package = package, .signature = base64_encode(key.sign(package, "timestamp:1714564800\tfile:vdh-launcher"))},
       "the update signature does not name version 0.1.28 (trusted comment: timestamp:1714564800\tfile:vdh-launcher)"},
      {"unsigned package", {.package = package}, "the update package for linux-x86_64 is not signed"},
      {"empty signature", {.package = package, .signature = ""}, "the update package for linux-x86_64 is not signed"},
      {"signature not decodable", {.package = package, .signature = "bm9wZQ=="},
       "invalid update signature: expected four lines"},
      {"package missing",
       {.package = package, .signature = signed_for(package, "0.1.28"), .package_status = 404},
       "HTTP status client error (404 Not Found) for url (" + url + ")"},
      {"no package for this platform",
       {.package = package, .signature = signed_for(package, "0.1.28"), .platform_key = "windows-x86_64"},
       "the update manifest has no package for linux-x86_64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updates.publish(c.release);
    std::size_t events_before = app.events_named("update-progress").size();
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
    expect_untouched();
    // With a 200 answer the body may already have streamed progress before the check failed. So
    // the event count is pinned only when the server sent an error status.
    if (c.release.package_status != 200) {
      EXPECT_EQ(app.events_named("update-progress").size(), events_before);  // an error page is no progress
    }
  }
}

TEST_F(InstallUpdateTest, NoUpdateOrABrokenManifestFailsWithoutEvents) {
  // A pre-release of 0.1.27 orders before 0.1.27, so it counts as older, not as an update. Parse
  // errors join the manifest prefix with the SemVer parser's own text.
  const std::tuple<const char*, std::string, int, std::string> cases[] = {
      {"same version", R"({"version":"0.1.27","platforms":{}})", 200, "no update available"},
      {"older version", R"({"version":"0.1.9","platforms":{}})", 200, "no update available"},
      {"pre-release of the running version", R"({"version":"0.1.27-rc.2","platforms":{}})", 200,
       "no update available"},
      {"manifest not JSON", "<html>", 200,
       "invalid update manifest: syntax error while parsing value - invalid literal; last read: '<' at line 1 column 0"},
      {"manifest without platforms", R"({"version":"0.1.28"})", 200, "invalid update manifest: missing field `platforms`"},
      {"version not semantic", R"({"version":"0.1","platforms":{}})", 200,
       "invalid update manifest: `version`: unexpected end of input while parsing patch version number"},
      {"manifest missing", "", 404,
       "HTTP status client error (404 Not Found) for url (" + server.base_url() + "/launcher/latest.json)"},
  };
  for (const auto& [name, body, status, error] : cases) {
    SCOPED_TRACE(name);
    updates.serve_manifest(body, status);
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), error);
    expect_untouched();
  }
  // The counts are taken across all seven cases. Every case fails on the manifest, so no run may
  // emit progress or ask for the package.
  EXPECT_TRUE(app.events_named("update-progress").empty());
  EXPECT_EQ(updates.package_requests(), 0u);
}

// With a one-second stall timeout, a transfer that stops sending must end with the network layer's
// stall text for the address that stopped.
TEST_F(InstallUpdateTest, StallsEndTheUpdateWithTheStallText) {
  // Settings are held through a pointer to const, so a changed copy replaces them.
  Settings s = *st->settings;
  s.stall_timeout = std::chrono::seconds(1);
  st->settings = std::make_shared<const Settings>(s);
  updates.publish({.version = "0.1.28", .package = package, .signature = signed_for(package, "0.1.28")});

  // The package stops coming before its last piece.
  updates.hold();
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), net::stall_error_text(updates.package_url(), std::chrono::seconds(1)));
  EXPECT_FALSE(app.events_named("update-progress").empty()) << "the stall came half-way";
  expect_untouched();
  // Undoes hold(), so the next phase fails on the manifest alone.
  updates.release();

  // The manifest never answers.
  updates.hold_manifest();
  r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), net::stall_error_text(server.base_url() + "/launcher/latest.json", std::chrono::seconds(1)));
  updates.release();
  expect_untouched();
}

// before_last_piece runs while the server still holds back the final piece, so the snapshot shows
// the folder mid-download. No temporary file may appear there, and the old content must still be
// in place.
TEST_F(InstallUpdateTest, NothingIsWrittenBesideTheLauncherBeforeTheWholePackageIsVerified) {
  std::vector<std::string> seen;
  std::string content_seen;
  UpdateRelease release{.package = package, .signature = signed_for(package, "0.1.28")};
  release.before_last_piece = [&] {
    seen = bin_listing();
    content_seen = read_file(target);
  };
  updates.publish(release);
  auto r = run();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(seen, std::vector<std::string>{"vdh-launcher"});
  EXPECT_EQ(content_seen, kOldLauncher);
}

// A path that is a folder and a path that does not exist both fail with the path in the message.
// The second also carries the OS error text.
TEST_F(InstallUpdateTest, AFailedInstallationLeavesTheProgramRunning) {
  updates.publish({.package = package, .signature = signed_for(package, "0.1.28")});
  // The place to install to is a folder, not the launcher's file.
  fs::path folder = dir / "bin";
  auto r = install_update(app, *st, folder);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "cannot install the update at " + folder.string() + ": not a regular file");
  expect_untouched();

  fs::path missing = dir / "bin" / "gone";
  r = install_update(app, *st, missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "cannot install the update at " + missing.string() + ": No such file or directory (os error 2)");
  expect_untouched();
}

// fail_emit makes event emission fail. Progress is only informative, so the update still installs
// and asks for exactly one restart.
TEST_F(InstallUpdateTest, AFailedEmissionDoesNotStopTheUpdate) {
  updates.publish({.package = package, .signature = signed_for(package, "0.1.28")});
  app.fail_emit(true);
  auto r = run();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(app.restarts(), 1);
  EXPECT_TRUE(read_file(target) == package);
}

// The first three cases fail on settings before any request. The fourth fetches its manifest,
// whose package address over plain http is refused before any download.
TEST_F(InstallUpdateTest, UpdaterSettingsAndAddressesAreChecked) {
  struct Case {
    const char* name;
    std::string service_base;
    std::string pubkey;
    std::string manifest;
    std::string error;
  };
  const std::string sig = signed_for(package, "0.1.28");
  const Case cases[] = {
      {"endpoint that does not parse", "https://exa mple.net", key.public_key_setting(), "", "Bad hostname"},
      {"endpoint over plain HTTP", "http://127.0.0.1:1", key.public_key_setting(), "",
       "the update endpoint must use https: http://127.0.0.1:1/launcher/latest.json"},
      {"no public key", server.base_url(), "", "", "invalid updater public key: no key is configured"},
      {"package over plain HTTP", server.base_url(), key.public_key_setting(),
       Json{{"version", "0.1.28"},
            {"platforms", {{"linux-x86_64", {{"url", "http://127.0.0.1:1/launcher"}, {"signature", sig}}}}}}
           .dump(),
       "the update package address must use https: http://127.0.0.1:1/launcher"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the current settings and overwrites both service_base and
    // updater_pubkey, so nothing carries over from the previous case.
    Settings s = *st->settings;
    s.service_base = c.service_base;
    s.updater_pubkey = c.pubkey;
    st->settings = std::make_shared<const Settings>(s);
    updates.serve_manifest(c.manifest);
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
    expect_untouched();
  }
  EXPECT_EQ(updates.manifest_requests(), 1u);  // only the last case gets as far as the manifest
  EXPECT_EQ(updates.package_requests(), 0u);
}

// What a kill in the middle of an update leaves: the fresh file, full or empty, before or after
// its mode was set. The next start removes exactly those, beside the real file of the link.
TEST_F(InstallUpdateTest, LeftoversOfAnInterruptedUpdateAreRemovedAndNothingElse) {
  const fs::path bin = target.parent_path();
  const fs::path elsewhere = dir / "elsewhere";
  fakes::write_file(elsewhere, "not the launcher's");
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    bool removed;
  };
  // Returns a maker that writes the bytes and then sets the mode, matching the states a killed
  // update can leave.
  auto file = [&](std::string bytes, fs::perms perms) {
    return [bytes, perms](const fs::path& p) {
      fakes::write_file(p, bytes);
      fs::permissions(p, perms);
    };
  };
  // Names of the form .vdh-launcher.update- plus exactly eight lowercase hex digits are removed,
  // whether file or symlink, empty or full, in any mode. A directory with such a name stays. So do
  // uppercase hex, seven or nine digits, a suffix, no leading dot, or another program's name.
  const Case cases[] = {
      {".vdh-launcher.update-0badf00d", file(package, fs::perms::owner_read | fs::perms::owner_write), true},
      {".vdh-launcher.update-1234abcd", file(package, fs::perms::owner_all), true},
      {".vdh-launcher.update-00000000", file("", fs::perms::owner_read | fs::perms::owner_write), true},
      {".vdh-launcher.update-feedf00d", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }, true},
      {".vdh-launcher.update-deadbeef", [](const fs::path& p) { fs::create_directory(p); }, false},
      {".vdh-launcher.update-1234ABCD", file("x", fs::perms::owner_all), false},
      {".vdh-launcher.update-1234abc", file("x", fs::perms::owner_all), false},
      {".vdh-launcher.update-1234abcde", file("x", fs::perms::owner_all), false},
      {".vdh-launcher.update-1234abcd.keep", file("x", fs::perms::owner_all), false},
      {"vdh-launcher.update-1234abcd", file("x", fs::perms::owner_all), false},
      {".other.update-1234abcd", file("x", fs::perms::owner_all), false},
  };
  // Every candidate is made in the real file's folder, which the link points into.
  for (const auto& c : cases) c.make(bin / c.name);
  fs::path link = dir / "launcher-link";
  fs::create_symlink(target, link);

  // The link is passed in, so the function must resolve it and clean beside the real file, not
  // beside the link.
  remove_update_leftovers(link);
  // symlink_status looks at a link without following it, so a removed link counts as gone even
  // though the file it named still exists.
  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(bin / c.name)), !c.removed) << c.name;
  EXPECT_EQ(read_file(target), kOldLauncher);
  // Removing the leftover symlink must not touch the file it pointed to.
  EXPECT_EQ(read_file(elsewhere), "not the launcher's");
}

// running_executable must resolve to this test binary itself, a regular file.
TEST(RunningExecutable, IsTheFileThisProgramWasStartedFrom) {
  auto exe = running_executable();
  ASSERT_TRUE(exe) << exe.error().text();
  EXPECT_EQ(exe->filename(), "vdh_update_tests");
  EXPECT_TRUE(fs::is_regular_file(*exe));
}

}  // namespace
}  // namespace vdh::update
