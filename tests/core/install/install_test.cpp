/*
 * Runs the install pipeline end to end against `fakes::InstallWorld`, whose mirror serves version
 * records, runtimes, libraries, Forge and mods and records every request and progress report.
 * `install_key` and `keys_equal` are checked on their own first. The `Pipeline` tests then drive
 * `run_install` and `install_command`, and read back events, requests and files. They cover stage
 * order and counts, and the quick path that fetches only the version record when the stored key
 * matches and the files check passes. They also cover turn-taking of concurrent runs, error paths,
 * unsafe version ids, stall timeouts and the gaps `check_installed` notices.
 */
#include "install/install.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

#include "fakes/install_world.hpp"
#include "install/rules.hpp"
#include "platform/descriptor.hpp"

namespace vdh::install {
namespace {

namespace fs = std::filesystem;
using fakes::ProgressReport;

// The installed runtime's program that runs the game on this system.
fs::path installed_java(const fakes::InstallWorld& w) {
  // The folder name must match the top folder of the fake mirror's runtime package; the last part
  // is the host's game executable name.
  return w.base() / "jre17/jdk-17.0.99+1-jre" / fs::path(platform::host_descriptor().java_game_exe);
}

// Collapses only consecutive repeats: java, java, libraries, libraries, assets gives {java,
// libraries, assets}. A stage that came back after another would appear twice.
std::vector<std::string> stage_order(const std::vector<ProgressReport>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (out.empty() || out.back() != e.stage) out.push_back(e.stage);
  return out;
}

// A set, so repeated requests and their order are both dropped; tests comparing it check which
// paths were asked for, not how often.
std::set<std::string> get_paths(const fakes::InstallWorld& w) {
  std::set<std::string> out;
  for (const auto& r : w.requests()) out.insert(r.path);
  return out;
}

TEST(InstallKey, FromTheRecord) {
  Json record = {{"minecraft", "1.20.4"}, {"forge", "49.0.1"}, {"mods", {{{"file", "a.jar"}}}}, {"rankedEnabled", true}};
  // The key is [minecraft, forge, mods]; `rankedEnabled` and any other key of the record are left
  // out.
  EXPECT_EQ(install_key(record), Json::parse(R"(["1.20.4","49.0.1",[{"file":"a.jar"}]])"));
  // An empty record falls back to Minecraft 1.20.1 and Forge 47.4.0, with null mods.
  EXPECT_EQ(install_key(Json::object()), Json::parse(R"(["1.20.1","47.4.0",null])"));
  // A non-string version or a null Forge also falls back to the defaults, while mods are kept as
  // given even when they are not a list.
  EXPECT_EQ(install_key(Json{{"minecraft", 5}, {"forge", nullptr}, {"mods", "x"}}), Json::parse(R"(["1.20.1","47.4.0","x"])"));
  // Order of keys inside a mod entry does not matter, order of the list does.
  auto same = [](const char* a, const char* b) {
    return keys_equal(install_key(Json::parse(a)), install_key(Json::parse(b)));
  };
  EXPECT_TRUE(same(R"({"mods":[{"a":1,"b":2}]})", R"({"mods":[{"b":2,"a":1}]})"));
  // `rankedEnabled` is not part of the key, so toggling it never forces a reinstall.
  EXPECT_TRUE(same(R"({"mods":[1],"rankedEnabled":true})", R"({"mods":[1]})"));
  EXPECT_TRUE(same(R"({"minecraft":"1.20.1"})", R"({})"));
  EXPECT_FALSE(same(R"({"mods":[1,2]})", R"({"mods":[2,1]})"));
  // Integer 1 and float 1.0 differ, so mod entries compare by JSON type as well as value.
  EXPECT_FALSE(same(R"({"mods":[1]})", R"({"mods":[1.0]})"));
  EXPECT_FALSE(same(R"({"mods":[{"a":1}]})", R"({"mods":[{"a":1,"x":null}]})"));
  // A null mods value and an empty list make different keys.
  EXPECT_FALSE(same(R"({"mods":null})", R"({"mods":[]})"));
  EXPECT_FALSE(same(R"({"minecraft":"1.20.1"})", R"({"minecraft":"1.20.10"})"));
}

// Each test gets a fresh world; state such as `w.launcher->last_install` carries over between runs
// inside one test.
class Pipeline : public ::testing::Test {
 protected:
  Result<InstallResult> run(bool quick) { return run_install(w.app, *w.launcher, quick); }
  fakes::InstallWorld w;
};

TEST_F(Pipeline, FullRunEventsAndResult) {
  // `install_command` answers with the version record exactly as served, keys it never reads
  // included.
  auto answer = install_command(w.app, *w.launcher, false);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, w.mirror.version_record());  // unchanged, unread keys included

  auto events = w.events();
  EXPECT_EQ(stage_order(events), (std::vector<std::string>{"java", "libraries", "assets", "forge", "forge libraries",
                                                           "mods", "done"}));
  // The runtime step opens the run with 0 of 1 and downloading true.
  EXPECT_EQ(events.front(), (ProgressReport{"java", 0, 1, true}));
  EXPECT_EQ(events.back(), (ProgressReport{"done", 1, 1, false}));
  auto forge = std::find(events.begin(), events.end(), ProgressReport{"forge", 0, 1, true});
  ASSERT_NE(forge, events.end());
  // The Forge installer step sends 0 of 1 and then 1 of 1 with nothing between them.
  EXPECT_EQ(*(forge + 1), (ProgressReport{"forge", 1, 1, true}));
  // The mirror serves two mods; the final mods count must appear exactly once.
  EXPECT_EQ(std::count(events.begin(), events.end(), ProgressReport{"mods", 2, 2, true}), 1);

  // The result play uses.
  auto result = run(false);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->game_dir, w.game());
  EXPECT_EQ(result->java, installed_java(w));
  EXPECT_EQ(result->vanilla, w.mirror.vanilla());
  EXPECT_EQ(result->forge, w.mirror.forge_profile());
  EXPECT_EQ(result->version, w.mirror.version_record());
}

// Each stage as the page sees it: a download stage opens with (stage, 0, total, false) and
// counts 1..total with `downloading` never going back; a single step sends 0 then 1 of 1.
void expect_stages(const std::vector<ProgressReport>& events,
                   const std::vector<std::tuple<std::string, std::uint64_t, bool>>& want) {
  // `at` walks `events` once across all wanted stages. `fetched` is the downloading flag of the
  // stage's last counted event, i.e. whether the stage fetched anything. For libraries with total
  // 3, the reports (0,3,false), (1,3,false), (2,3,true), (3,3,true) pass with `fetched` true; a
  // false after a true fails.
  std::size_t at = 0;
  for (const auto& [stage, total, fetched] : want) {
    SCOPED_TRACE(stage);
    // Single steps open with downloading true, so a later false is reported as going back.
    const bool single = stage == "java" || stage == "forge" || stage == "done";
    ASSERT_LT(at, events.size());
    if (stage == "done") {
      EXPECT_EQ(events[at++], (ProgressReport{"done", 1, 1, false}));
      continue;
    }
    EXPECT_EQ(events[at], (ProgressReport{stage, 0, total, single}));
    ++at;
    bool downloading = single;
    for (std::uint64_t done = 1; done <= total; ++done, ++at) {
      ASSERT_LT(at, events.size());
      EXPECT_EQ(events[at].stage, stage);
      EXPECT_EQ(events[at].done, done);
      EXPECT_EQ(events[at].total, total);
      EXPECT_TRUE(events[at].downloading || !downloading) << "downloading went back to false";
      downloading = events[at].downloading;
    }
    EXPECT_EQ(downloading, fetched);
  }
  // No event may follow "done".
  EXPECT_EQ(at, events.size());
}

TEST_F(Pipeline, EventsOfAFreshAndOfACompleteRun) {
  ASSERT_TRUE(run(false));
  Json vanilla = w.mirror.vanilla();
  // Counts the client jar plus each allowed library with an artifact object; libraries without one
  // send no count.
  std::uint64_t libraries = 1;  // the client jar
  for (const Json* lib : allowed_libraries(vanilla))
    if (library_artifact_object(*lib)) ++libraries;
  const std::uint64_t assets = w.mirror.asset_hashes().size();
  const std::uint64_t forge_libs = w.mirror.forge_libraries().size();
  const std::uint64_t mods = w.mirror.mods().size();
  expect_stages(w.events(), {{"java", 1, true},
                             {"libraries", libraries, true},
                             {"assets", assets, true},
                             {"forge", 1, true},
                             {"forge libraries", forge_libs, true},
                             {"mods", mods, true},
                             {"done", 1, false}});

  // Over a complete installation: no runtime or installer step, every stage still counted.
  const auto first_run = w.events().size();
  ASSERT_TRUE(run(false));
  auto events = w.events();
  // A second full run over a complete install skips the runtime and Forge installer steps, and
  // each download stage reports downloading false throughout.
  expect_stages({events.begin() + static_cast<std::ptrdiff_t>(first_run), events.end()}, {{"libraries", libraries, false},
                             {"assets", assets, false},
                             {"forge libraries", forge_libs, false},
                             {"mods", mods, false},
                             {"done", 1, false}});
}

TEST_F(Pipeline, QuickPath) {
  // The first quick run after start takes the full path.
  ASSERT_TRUE(run(true));
  EXPECT_EQ(w.events().back(), (ProgressReport{"done", 1, 1, false}));
  const auto events_after_full = w.events().size();

  w.clear_log();
  auto quick = run(true);
  ASSERT_TRUE(quick) << quick.error().text();
  // The quick run adds no progress events at all.
  EXPECT_EQ(w.events().size(), events_after_full);
  auto requests = w.requests();
  // The quick path asks only for the version record before answering from disk.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/launcher/version");
  EXPECT_EQ(quick->java, installed_java(w));
  EXPECT_EQ(quick->forge, w.mirror.forge_profile());

  // quick = false never takes it.
  ASSERT_TRUE(run(false));
  EXPECT_GT(w.events().size(), events_after_full);
  EXPECT_EQ(w.events().back(), (ProgressReport{"done", 1, 1, false}));

  // A changed mod digest makes another key: full path.
  Json record = w.mirror.version_record();
  // Same file name, new content: the mod entry's digest changes, so the key changes and the quick
  // run must go full and replace the file.
  auto other = w.mirror.add_mod("mirror-mod-0.jar", "another build");
  record["mods"][0] = fakes::Mirror::mod_entry(other);
  w.mirror.set_version_record(record);
  const auto before = w.events().size();
  ASSERT_TRUE(run(true));
  EXPECT_GT(w.events().size(), before);
  EXPECT_EQ(fakes::read_file(w.game() / "mods/mirror-mod-0.jar"), "another build");
}

TEST_F(Pipeline, ConcurrentQuickRunsTakeTurns) {
  Result<InstallResult> a = fail("not run"), b = fail("not run");
  // Both threads share the fixture's world and launcher.
  std::thread first([&] { a = run(true); });
  std::thread second([&] { b = run(true); });
  first.join();
  second.join();
  ASSERT_TRUE(a) << a.error().text();
  ASSERT_TRUE(b) << b.error().text();
  // One full run, then the other finds its key: one "done", one java install.
  auto events = w.events();
  // Exactly one "done" and one runtime install prove the runs did not overlap: the second found
  // the key written by the first.
  EXPECT_EQ(std::count(events.begin(), events.end(), ProgressReport{"done", 1, 1, false}), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), ProgressReport{"java", 0, 1, true}), 1);
}

TEST_F(Pipeline, DeletedLibraryIsFetchedAlone) {
  ASSERT_TRUE(run(false));
  // The mirror must serve at least three vanilla libraries.
  const auto& lib = w.mirror.libraries()[2];
  fs::remove(w.game() / "libraries" / lib.path);
  w.clear_log();
  // Same key, but the check finds the gap: the full path runs and fetches only that file.
  auto r = run(true);
  ASSERT_TRUE(r) << r.error().text();
  // Besides the record and the version manifest, only the missing library is fetched; everything
  // present is skipped.
  EXPECT_EQ(get_paths(w), (std::set<std::string>{"/api/launcher/version", "/mc/game/version_manifest_v2.json",
                                                         fakes::Mirror::library_url_path(lib.path)}));
  EXPECT_TRUE(fs::exists(w.game() / "libraries" / lib.path));
  auto events = w.events();
  auto libs_done = std::find_if(events.rbegin(), events.rend(), [](const auto& e) { return e.stage == "libraries"; });
  // The last libraries report is found from the end; downloading true shows the gap was fetched in
  // that stage.
  EXPECT_TRUE(libs_done->downloading);
}

TEST_F(Pipeline, QuickPathNeedsTheGameExecutable) {
  ASSERT_TRUE(run(false));
  // With the key still matching, the missing game executable alone sends the quick run down the
  // full path, which installs the runtime again.
  fs::remove(installed_java(w));
  const auto before = w.events().size();
  ASSERT_TRUE(run(true));
  EXPECT_GT(w.events().size(), before);
  EXPECT_TRUE(fs::exists(installed_java(w)));
}

TEST_F(Pipeline, ForgeFailureKeepsWhatWasDone) {
  ASSERT_TRUE(run(false));
  // Copies the stored key through `with`, which hands the lambda the held value, so it can be
  // compared after the failing run.
  const Json first_key = *w.launcher->last_install.with([](auto& k) { return k; });

  // A new Forge version whose installer fails.
  Json record = w.mirror.version_record();
  record["forge"] = "47.9.9";
  w.mirror.set_version_record(record);
  const auto before = w.events().size();
  // The fake maven has no installer for 47.9.9, so the run stops with a 404 Http error after the
  // earlier stages.
  auto r = run(false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Http);  // the maven has no such installer
  EXPECT_NE(r.error().text().find("404"), std::string::npos) << r.error().text();
  auto events = w.events();
  // A failed run never sends "done" and never stores a new key, while the runtime already
  // installed is kept.
  for (auto i = before; i < events.size(); ++i) EXPECT_NE(events[i].stage, "done");
  EXPECT_EQ(*w.launcher->last_install.with([](auto& k) { return k; }), first_key);
  EXPECT_TRUE(fs::exists(w.base() / "jre17"));

  // Installer exit code 1 for the current version.
  record["forge"] = "47.4.0";
  w.mirror.set_version_record(record);
  // Removing the version folder forces the installer to run again, this time with a script that
  // exits 1 after 20 lines of output.
  fs::remove_all(w.game() / "versions/1.20.1-forge-47.4.0");
  fakes::ForgeInstallerScript script;
  script.exit_code = 1;
  script.stdout_lines = 20;
  w.mirror.set_forge_script(script);
  r = run(false);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("Forge installer failed:\ninstaller line 6\n")) << r.error().text();
}

TEST_F(Pipeline, HostileVersionIdsWriteNothing) {
  struct Case {
    Json record;
    std::string error;
  };
  const Case cases[] = {
      {{{"minecraft", "../../outside"}}, "bad Minecraft version ../../outside"},
      {{{"minecraft", "/abs"}}, "bad Minecraft version /abs"},
      {{{"forge", "..\\..\\x"}}, "bad Forge version ..\\..\\x"},
      {{{"forge", "a/b"}}, "bad Forge version a/b"},
  };
  // Each unsafe Minecraft or Forge id fails before any file is written or any event is sent, on
  // both paths.
  for (const auto& c : cases) {
    for (bool quick : {true, false}) {
      SCOPED_TRACE(c.error);
      w.mirror.set_version_record(c.record);
      auto r = run(quick);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), c.error);
      EXPECT_TRUE(fakes::files_below(w.dir.path()).empty());
      EXPECT_TRUE(w.events().empty());
    }
  }
}

TEST_F(Pipeline, RecordWithoutVersionsOrMods) {
  // A non-string Minecraft version falls back to the default, and an absent mods list leaves an
  // empty managed list "[]" and a null mods key.
  w.mirror.set_version_record(Json{{"minecraft", 7}});
  ASSERT_TRUE(run(false));
  EXPECT_TRUE(fs::exists(w.game() / "versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.json"));
  EXPECT_EQ(fakes::read_file(w.game() / "mods/.vdh-managed.json"), "[]");
  EXPECT_EQ(*w.launcher->last_install.with([](auto& k) { return k; }), Json::parse(R"(["1.20.1","47.4.0",null])"));
  w.clear_log();
  ASSERT_TRUE(run(true));
  // The key stored from that record matches on the next quick run, which needs only the record
  // request.
  EXPECT_EQ(w.requests().size(), 1u);
}

TEST_F(Pipeline, ServiceUnreachable) {
  ASSERT_TRUE(run(false));
  // The record request fails with 502 on both paths, since even the quick path must fetch the
  // record first.
  w.mirror.set_handler("/api/launcher/version", [](const httplib::Request&, httplib::Response& res) { res.status = 502; });
  for (bool quick : {true, false}) {
    auto r = run(quick);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Http);
    EXPECT_NE(r.error().text().find("502"), std::string::npos) << r.error().text();
  }
}

TEST_F(Pipeline, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
  const std::string id = w.mirror.forge_id();
  const std::vector<std::string> temporary = {
      "versions/1.20.1/1.20.1.part",
      "libraries/" + fs::path(w.mirror.libraries()[0].path).replace_extension("part").generic_string(),
      "assets/indexes/mirror-5.part",
      "natives/liblwjgl.so.tmp",
      ".cache/forge-1.20.1-47.4.0-installer.part",
      "launcher_profiles.json.tmp",
      "versions/" + id + "/" + id + ".jar.tmp",
      "mods/mirror-mod-0.part",
      "mods/.vdh-managed.json.tmp",
  };
  // Every temporary name holds a symlink to its own file outside the game folder.
  const fs::path outside = w.dir.path() / "outside";
  for (std::size_t i = 0; i < temporary.size(); ++i) {
    fakes::write_file(outside / std::to_string(i), "untouched");
    fs::create_directories((w.game() / temporary[i]).parent_path());
    fs::create_symlink(outside / std::to_string(i), w.game() / temporary[i]);
  }
  auto r = run(false);
  ASSERT_TRUE(r) << r.error().text();
  for (std::size_t i = 0; i < temporary.size(); ++i) {
    SCOPED_TRACE(temporary[i]);
    EXPECT_EQ(fakes::read_file(outside / std::to_string(i)), "untouched");
    // Nothing is written through a planted link, and no entry of any kind remains at a temporary
    // name after a successful run.
    EXPECT_FALSE(fs::exists(fs::symlink_status(w.game() / temporary[i])));
  }
  for (const char* final_name : {"versions/1.20.1/1.20.1.json", "natives/liblwjgl.so", "launcher_profiles.json",
                                 "mods/.vdh-managed.json", "mods/mirror-mod-0.jar"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(w.game() / final_name))) << final_name;
}

TEST(PipelineStall, StalledPlainRequestsFailTheRun) {
  fakes::InstallWorld w;
  // A copy of the settings with a 1 second stall timeout replaces the launcher's shared settings.
  auto settings = std::make_shared<Settings>(*w.launcher->settings);
  settings->stall_timeout = std::chrono::seconds(1);
  w.launcher->settings = settings;
  // Shared with the handler, which may still be unwinding when a case ends.
  auto released = std::make_shared<std::atomic<bool>>(false);
  struct Case {
    std::string path;
    std::string url;  // as requested
  };
  // In pipeline order: each run gets past the requests of the cases before it.
  const Case cases[] = {
      {"/api/launcher/version", w.mirror.url("/api/launcher/version")},
      {w.mirror.adoptium_path(),
       w.mirror.url(w.mirror.adoptium_path()) + "?architecture=x64&image_type=jre&os=" +
           std::string(platform::host_descriptor().adoptium_os) + "&vendor=eclipse"},
      {"/mc/game/version_manifest_v2.json", w.mirror.url("/mc/game/version_manifest_v2.json")},
      {w.mirror.installer_path() + ".sha1", w.mirror.url(w.mirror.installer_path() + ".sha1")},
  };
  // Each case is later in the pipeline than the one before, so its run gets past the cleared
  // handlers of earlier cases before stalling.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    released->store(false);
    w.mirror.set_handler(c.path, [released](const httplib::Request&, httplib::Response& res) {
      while (!released->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.status = 503;
    });
    auto r = run_install(w.app, *w.launcher, false);
    released->store(true);
    w.mirror.clear_handler(c.path);
    ASSERT_FALSE(r);
    // The stall error names the full URL as requested, query string included for the runtime
    // query.
    EXPECT_EQ(r.error().text(), net::stall_error_text(c.url, std::chrono::seconds(1)));
  }
  // With every stalling handler cleared, a full run succeeds in the same world.
  ASSERT_TRUE(run_install(w.app, *w.launcher, false));
}

TEST(CheckInstalled, EachGapSendsTheFullPath) {
  fakes::InstallWorld w;
  ASSERT_TRUE(run_install(w.app, *w.launcher, false));
  const Json mods = w.mirror.version_record()["mods"];
  ASSERT_TRUE(check_installed(w.game(), "1.20.1", "47.4.0", mods));
  // Not looked at: the client jar, natives, assets.
  fs::remove(w.game() / "versions/1.20.1/1.20.1.jar");
  fs::remove_all(w.game() / "natives");
  fs::remove_all(w.game() / "assets");
  // The check does not look at the client jar, natives or assets, so removing them still passes.
  ASSERT_TRUE(check_installed(w.game(), "1.20.1", "47.4.0", mods));
  // A mods value that is not a list is not checked against the mods folder.
  EXPECT_TRUE(check_installed(w.game(), "1.20.1", "47.4.0", Json("not a list")));

  const std::vector<fs::path> gaps = {
      w.game() / "mods" / w.mirror.mods()[1].file,
      w.game() / "versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.jar",
      w.game() / "libraries" / w.mirror.forge_local_libraries()[0].path,
      w.game() / "libraries" / w.mirror.libraries()[0].path,
      w.game() / "versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.json",
  };
  // Each gap is renamed aside, checked, and put back, so only one file is missing at a time.
  for (const auto& gap : gaps) {
    SCOPED_TRACE(gap.string());
    fs::path aside = gap;
    aside += ".aside";
    fs::rename(gap, aside);
    EXPECT_FALSE(check_installed(w.game(), "1.20.1", "47.4.0", mods));
    fs::rename(aside, gap);
  }
  // A library the Forge installer builds, cut short: present, but not what the profile lists.
  const fs::path built = w.game() / "libraries" / w.mirror.forge_local_libraries()[1].path;
  const std::string whole = fakes::read_file(built);
  // Drops the last byte: the file is present but its content no longer matches what the Forge
  // profile lists, and the check fails.
  fakes::write_file(built, whole.substr(0, whole.size() - 1));
  EXPECT_FALSE(check_installed(w.game(), "1.20.1", "47.4.0", mods));
  fakes::write_file(built, whole);
  ASSERT_TRUE(check_installed(w.game(), "1.20.1", "47.4.0", mods));
  // An unreadable vanilla version file also fails the check.
  fakes::write_file(w.game() / "versions/1.20.1/1.20.1.json", "{broken");
  EXPECT_FALSE(check_installed(w.game(), "1.20.1", "47.4.0", mods));
}

}  // namespace
}  // namespace vdh::install
