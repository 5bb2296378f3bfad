/*
 * Tests install_forge inside a fakes::InstallWorld, whose mirror serves the installer, its .sha1,
 * the profile and the libraries, and whose scripted installer writes each run to
 * .cache/standin-runs.log. ForgeStep puts a client jar in place, runs the step for 1.20.1 and
 * 47.4.0, then checks the returned profile, the progress reports, the run log and the request
 * counts. The lifetime test reruns this binary as a child that starts a hanging installer and
 * exits, then watches the installer's pid through /proc.
 */
#include "install/forge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "fakes/install_archives.hpp"
#include "fakes/install_world.hpp"
#include "install/child.hpp"

namespace vdh::install {
namespace {

namespace fs = std::filesystem;
using fakes::ProgressReport;

TEST(ForgeFailureText, LastFifteenLines) {
  std::string forty;
  for (int i = 1; i <= 40; ++i) forty += fmt::format("line {}\r\n", i);
  std::string want = "Forge installer failed:";
  for (int i = 26; i <= 40; ++i) want += fmt::format("\nline {}", i);
  EXPECT_EQ(forge_failure_text(forty), want);
  EXPECT_EQ(forge_failure_text(""), "Forge installer failed:\n");
  EXPECT_EQ(forge_failure_text("one\ntwo"), "Forge installer failed:\none\ntwo");
  EXPECT_EQ(forge_failure_text("a\n\nb\n"), "Forge installer failed:\na\n\nb");
  // A byte that is not valid UTF-8 is replaced in the text rather than copied.
  EXPECT_EQ(forge_failure_text("bad \xff byte\n"), "Forge installer failed:\nbad \xEF\xBF\xBD byte");
}

class ForgeStep : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::write_file(w.game() / "versions/1.20.1/1.20.1.jar", "the client jar");
  }
  Result<Json> run() { return install_forge(w.ctx(), w.game(), "1.20.1", "47.4.0", fakes::host_java()); }
  fs::path profile_dir() const { return w.game() / "versions/1.20.1-forge-47.4.0"; }
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    // Each line of the log is one installer run: its working folder, a tab, then its arguments.
    std::ifstream in(w.game() / ".cache/standin-runs.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::size_t sha_requests() const { return w.gets(w.mirror.installer_path() + ".sha1"); }

  fakes::InstallWorld w;
};

TEST_F(ForgeStep, FreshInstall) {
  auto doc = run();
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(*doc, w.mirror.forge_profile());
  auto reports = w.reports();
  ASSERT_GE(reports.size(), 3u);
  // The installer download reports 0 then 1 of 1, then the library check starts at 0 of 3 and ends
  // with 3 of 3 while downloading.
  EXPECT_EQ(reports[0], (ProgressReport{"forge", 0, 1, true}));
  EXPECT_EQ(reports[1], (ProgressReport{"forge", 1, 1, true}));
  EXPECT_EQ(reports[2], (ProgressReport{"forge libraries", 0, 3, false}));
  EXPECT_EQ(reports.back(), (ProgressReport{"forge libraries", 3, 3, true}));

  // Run with -jar <installer> --installClient <game> in .cache.
  auto r = runs();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], fmt::format("{}\t--installClient {}", (w.game() / ".cache").string(), w.game().string()));
  EXPECT_TRUE(fs::exists(w.game() / ".cache/forge-1.20.1-47.4.0-installer.jar"));
  // The step writes a launcher_profiles.json with an empty profiles map before running the
  // installer.
  EXPECT_EQ(fakes::read_file(w.game() / "launcher_profiles.json"), R"({"profiles":{}})");
  for (const auto& lib : w.mirror.forge_local_libraries()) EXPECT_TRUE(fs::exists(w.game() / "libraries" / lib.path));
  for (const auto& lib : w.mirror.forge_libraries()) EXPECT_TRUE(fs::exists(w.game() / "libraries" / lib.path));
  // The profile's jar is a copy of the client jar, written through a .tmp file that does not
  // remain.
  EXPECT_EQ(fakes::read_file(profile_dir() / "1.20.1-forge-47.4.0.jar"), "the client jar");
  EXPECT_FALSE(fs::exists(profile_dir() / "1.20.1-forge-47.4.0.jar.tmp"));
}

// A complete profile skips the .sha1 request and the installer, reports only the four
// library-check events without downloading, and overwrites neither launcher_profiles.json nor the
// profile jar, even though the client jar changed.
TEST_F(ForgeStep, CompleteProfileSkipsTheInstaller) {
  ASSERT_TRUE(run());
  fakes::write_file(w.game() / "launcher_profiles.json", R"({"profiles":{"mine":{}}})");
  fakes::write_file(w.game() / "versions/1.20.1/1.20.1.jar", "a newer client jar");
  w.clear_reports();
  w.clear_log();
  ASSERT_TRUE(run());
  EXPECT_EQ(sha_requests(), 0u);
  EXPECT_EQ(runs().size(), 1u);
  auto reports = w.reports();
  for (const auto& rep : reports) {
    EXPECT_EQ(rep.stage, "forge libraries");
    EXPECT_FALSE(rep.downloading);
  }
  EXPECT_EQ(reports.size(), 4u);
  EXPECT_EQ(fakes::read_file(w.game() / "launcher_profiles.json"), R"({"profiles":{"mine":{}}})");
  EXPECT_EQ(fakes::read_file(profile_dir() / "1.20.1-forge-47.4.0.jar"), "the client jar");
}

TEST_F(ForgeStep, DeletedLocalLibraryRunsTheInstallerAgain) {
  ASSERT_TRUE(run());
  fs::remove(w.game() / "libraries" / w.mirror.forge_local_libraries()[1].path);
  ASSERT_TRUE(run());
  EXPECT_EQ(runs().size(), 2u);
  // A missing locally built library reruns the installer; its digest is fetched again, but the
  // cached installer matches so it is downloaded only once.
  EXPECT_EQ(sha_requests(), 2u);
  EXPECT_EQ(w.gets(w.mirror.installer_path()), 1u);  // the cached installer still matches
}

TEST_F(ForgeStep, BuiltLibraryCutShortRunsTheInstallerAgain) {
  // What an installer stopped while writing leaves behind: an empty or a short file.
  ASSERT_TRUE(run());
  const auto& lib = w.mirror.forge_local_libraries()[0];
  const fs::path file = w.game() / "libraries" / lib.path;
  const std::string whole = fakes::read_file(file);
  std::size_t expected_runs = 1;
  // An empty file and a half file each count as broken, trigger one more run and end with the
  // listed digest again.
  for (const std::string& left : {std::string(), whole.substr(0, whole.size() / 2)}) {
    SCOPED_TRACE(left.size());
    fakes::write_file(file, left);
    ASSERT_TRUE(run());
    EXPECT_EQ(runs().size(), ++expected_runs);
    EXPECT_EQ(fakes::sha1_hex(fakes::read_file(file)), lib.sha1);
  }
}

// A missing library that the mirror serves is fetched directly from /maven/, without running the
// installer.
TEST_F(ForgeStep, MissingRemoteLibraryIsFetchedWithoutTheInstaller) {
  ASSERT_TRUE(run());
  const auto& lib = w.mirror.forge_libraries()[0];
  fs::remove(w.game() / "libraries" / lib.path);
  w.clear_log();
  ASSERT_TRUE(run());
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_EQ(w.gets("/maven/" + lib.path), 1u);
  EXPECT_TRUE(fs::exists(w.game() / "libraries" / lib.path));
}

TEST_F(ForgeStep, InstallerFailures) {
  struct Case {
    const char* what;
    fakes::ForgeInstallerScript script;
    std::string error;
  };
  std::string last15 = "Forge installer failed:";
  for (int i = 26; i <= 40; ++i) last15 += fmt::format("\ninstaller line {}", i);
  // A nonzero exit fails with the last 15 lines; exit 0 without a profile file fails too, and
  // stderr lines do not appear in the text.
  const Case cases[] = {
      {"exit 1 after 40 lines", {.write_profile = true, .stdout_lines = 40, .exit_code = 1}, last15},
      {"exit 0, no file, only stderr",
       {.write_profile = false, .stdout_lines = 0, .stderr_lines = 5, .exit_code = 0},
       "Forge installer failed:\n"},
      {"exit 0, no file, two lines", {.write_profile = false, .stdout_lines = 2},
       "Forge installer failed:\ninstaller line 1\ninstaller line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(profile_dir());
    w.clear_reports();
    w.mirror.set_forge_script(c.script);
    auto doc = run();
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().text(), c.error);
    // A failed run leaves only the first installer download report.
    EXPECT_EQ(w.reports(), (std::vector<ProgressReport>{{"forge", 0, 1, true}}));
  }
}

TEST_F(ForgeStep, DigestMismatchOfTheInstaller) {
  // A .sha1 that no body matches fails the step with a hash mismatch before the installer ever
  // runs.
  w.mirror.put(w.mirror.installer_path() + ".sha1", std::string(40, 'a') + "\n");
  auto doc = run();
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().text(), "hash mismatch: " + w.mirror.url(w.mirror.installer_path()));
  EXPECT_TRUE(runs().empty());
}

TEST_F(ForgeStep, HostileValuesWriteNothing) {
  // A version containing ../ is rejected with its value in the error before anything is written.
  auto bad = install_forge(w.ctx(), w.game(), "1.20.1", "../../47", fakes::host_java());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "bad Forge version ../../47");

  Json profile = w.mirror.forge_profile();
  profile["libraries"][0]["downloads"]["artifact"]["path"] = "../../../../evil.jar";
  w.mirror.set_forge_profile(profile);
  // A library path that escapes the libraries folder fails the step, and no library, escaped file
  // or profile jar is written.
  auto doc = run();
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().text(), "bad library path ../../../../evil.jar");
  for (const auto& lib : w.mirror.forge_libraries()) EXPECT_FALSE(fs::exists(w.game() / "libraries" / lib.path));
  EXPECT_FALSE(fs::exists(w.dir.path() / "evil.jar"));
  EXPECT_FALSE(fs::exists(profile_dir() / "1.20.1-forge-47.4.0.jar"));
}

// The installer is started by a child copy of this test binary, which then dies: the
// installer must not outlive it.
bool process_gone(const std::string& pid) {
  // A missing stat file means the process is gone; the state letter sits two characters after the
  // last ')', which skips any parenthesis in the command name, and a zombie 'Z' also counts as
  // gone, as in "123 (java) Z 1".
  std::ifstream stat("/proc/" + pid + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(ForgeInstallerLifetime, DiesWithTheLauncher) {
  fakes::TempDir dir;
  platform::ProcessSpec spec;
  spec.program = fs::canonical("/proc/self/exe");
  spec.args = {"--gtest_also_run_disabled_tests", "--gtest_filter=ForgeInstallerLifetime.DISABLED_HangingInstaller"};
  // The child's own temporary folders land in ours and go with it.
  spec.env = {{"VDH_HANG_REPORT", (dir / "pid").string()}, {"TMPDIR", dir.path().string()}};
  spec.stderr_to_stdout = true;
  auto run = run_child(spec);
  ASSERT_TRUE(run) << run.error().text();
  ASSERT_EQ(run->status.code, 0) << run->out;
  std::string pid = fakes::read_file(dir / "pid");
  ASSERT_FALSE(pid.empty());
  bool gone = false;
  // Polls up to 200 times 25 ms, five seconds, for the installer to end after its parent child
  // process has exited.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = process_gone(pid);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(gone) << "installer " << pid << " still runs";
}

// Runs only when started by DiesWithTheLauncher, which sets VDH_HANG_REPORT; the DISABLED_ prefix
// keeps normal runs from picking it up.
TEST(ForgeInstallerLifetime, DISABLED_HangingInstaller) {
  const char* report = std::getenv("VDH_HANG_REPORT");
  if (!report) GTEST_SKIP();
  auto* w = new fakes::InstallWorld();  // never torn down: this process ends abruptly
  fakes::write_file(w->game() / "versions/1.20.1/1.20.1.jar", "jar");
  fakes::ForgeInstallerScript script;
  script.hang = true;
  w->mirror.set_forge_script(script);
  // install_forge runs on a detached thread because the scripted installer hangs and the call
  // would not return.
  std::thread([w] { (void)install_forge(w->ctx(), w->game(), "1.20.1", "47.4.0", fakes::host_java()); }).detach();
  const fs::path pid_file = w->game() / ".cache/standin.pid";
  // Waits up to 600 times 25 ms, fifteen seconds, for the installer to write its pid.
  for (int i = 0; i < 600 && fakes::read_file(pid_file).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::string pid = fakes::read_file(pid_file);
  // std::_Exit ends the process at once without destructors; exit code 3 tells the parent that no
  // pid appeared.
  if (pid.empty()) std::_Exit(3);
  fakes::write_file(report, pid);
  std::_Exit(0);
}

}  // namespace
}  // namespace vdh::install
