/*
 * Tests Java runtime lookup, unpacking and install. `find_java` finds the game executable inside a
 * runtime folder; `unpack_runtime` extracts a tar.gz or zip into a destination, refusing unsafe
 * entries and oversized packages while leaving the destination empty. `install_java` queries the
 * Adoptium API on the fake mirror, downloads and checks the package, unpacks into `jre17.tmp` and
 * swaps it into `jre17`, clearing what an interrupted run left. Some tests are Linux only: they
 * watch the swap with inotify and run the unpacked `bin/java`, a script that execs the machine's
 * JDK.
 */
#include "install/java.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>

#include "fakes/install_archives.hpp"
#include "fakes/install_world.hpp"
#include "install/child.hpp"
#include "util/zip.hpp"

namespace vdh::install {
namespace {

namespace fs = std::filesystem;
using fakes::ArchiveEntry;
using fakes::ProgressReport;

TEST(FindJava, FirstFolderOnly) {
  fakes::TempDir dir;
  // A runtime folder that does not exist gives no result.
  EXPECT_FALSE(find_java(dir / "absent", false));
  fakes::write_file(dir / "rt/a-file", "");  // not a folder: skipped
  EXPECT_FALSE(find_java(dir / "rt", false));
  fs::create_directories(dir / "rt/jdk/bin");
  EXPECT_FALSE(find_java(dir / "rt", false));
  fakes::write_file(dir / "rt/jdk/bin/java", "");
  // The second argument has no effect with the Linux descriptor: both values find `bin/java`.
  EXPECT_EQ(find_java(dir / "rt", false, platform::linux_descriptor()), dir / "rt/jdk/bin/java");
  EXPECT_EQ(find_java(dir / "rt", true, platform::linux_descriptor()), dir / "rt/jdk/bin/java");

  // Windows names, no fallback between them.
  fakes::write_file(dir / "rt/jdk/bin/java.exe", "");
  EXPECT_EQ(find_java(dir / "rt", false, platform::windows_descriptor()), dir / "rt/jdk/bin/java.exe");
  // With true on Windows, `java.exe` is not accepted in place of the other executable name.
  EXPECT_FALSE(find_java(dir / "rt", true, platform::windows_descriptor()));
}

std::vector<ArchiveEntry> runtime_with(ArchiveEntry extra) {
  // The smallest runtime `find_java` accepts, plus one entry under test.
  return {fakes::dir_entry("jdk/"), fakes::file_entry("jdk/bin/java", "#!/bin/sh\n", 0755), std::move(extra)};
}

TEST(UnpackRuntime, HostileEntriesWriteNothing) {
  struct Case {
    const char* what;
    ArchiveEntry entry;
    bool tar, zip;  // which formats can carry it
  };
  const Case cases[] = {
      {"parent escape", fakes::file_entry("jdk/../../evil", "x"), true, true},
      {"absolute", fakes::file_entry("/tmp/vdh-evil-absolute", "x"), true, true},
      {"symlink", fakes::symlink_entry("jdk/lib", "/etc"), true, true},
      {"relative symlink", fakes::symlink_entry("jdk/up", "../.."), true, true},
      {"hard link", fakes::hardlink_entry("jdk/passwd", "/etc/passwd"), true, false},
  };
  for (const auto& c : cases) {
    for (bool zip : {false, true}) {
      // Zip cannot carry hard links, so that case runs for tar only.
      if (zip ? !c.zip : !c.tar) continue;
      SCOPED_TRACE(std::string(c.what) + (zip ? " (zip)" : " (tar.gz)"));
      fakes::TempDir dir;
      fs::path archive = dir / (zip ? "rt.zip" : "rt.tar.gz");
      auto entries = runtime_with(c.entry);
      fakes::write_file(archive, zip ? fakes::make_zip(entries) : fakes::make_tar_gz(entries));
      fs::path dest = dir / "base/jre17.tmp";
      fs::create_directories(dest);
      auto r = unpack_runtime(archive, dest);
      bool link = c.entry.kind == ArchiveEntry::Kind::Symlink || c.entry.kind == ArchiveEntry::Kind::Hardlink;
      // For tar, link entries are skipped while the rest unpacks; for zip, any link and any
      // escaping path fails the whole unpack.
      if (link && !zip) {
        // A tar runtime keeps its files; its links are simply never created.
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_TRUE(fs::is_regular_file(dest / "jdk/bin/java"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dest / c.entry.name)));
        continue;
      }
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().text().find("Java package entry"), std::string::npos) << r.error().text();
      // A refused package leaves the destination empty, so nothing half unpacked is left behind.
      EXPECT_TRUE(fs::is_empty(dest));
      EXPECT_FALSE(fs::exists(dir / "evil"));
      EXPECT_FALSE(fs::exists("/tmp/vdh-evil-absolute"));
    }
  }
}

TEST(UnpackRuntime, NothingIsWrittenThroughALinkOfTheArchive) {
  fakes::TempDir dir;
  fs::create_directories(dir / "outside");
  std::vector<ArchiveEntry> entries = {fakes::dir_entry("jdk/"), fakes::file_entry("jdk/bin/java", "#!/bin/sh\n", 0755),
                                       fakes::symlink_entry("jdk/conf", (dir / "outside").string()),
                                       fakes::file_entry("jdk/conf/evil", "x")};
  fakes::write_file(dir / "rt.tar.gz", fakes::make_tar_gz(entries));
  fs::create_directories(dir / "dest");
  auto r = unpack_runtime(dir / "rt.tar.gz", dir / "dest");
  ASSERT_TRUE(r) << r.error().text();
  // The link is never created, so the later file cannot reach the outside folder through it.
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  EXPECT_FALSE(fs::is_symlink(dir / "dest/jdk/conf"));
}

TEST(UnpackRuntime, BrokenArchives) {
  fakes::TempDir dir;
  fs::create_directories(dir / "dest");
  fakes::write_file(dir / "junk.tar.gz", "not gzip at all");
  // The format is chosen by extension; a broken tar.gz gives a fixed text.
  auto r = unpack_runtime(dir / "junk.tar.gz", dir / "dest");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "failed to extract Java");

  fakes::write_file(dir / "junk.zip", "not a zip at all");
  r = unpack_runtime(dir / "junk.zip", dir / "dest");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Archive);

  // A missing zip fails as Io with the OS code 2 in its text, not as an Archive error.
  r = unpack_runtime(dir / "missing.zip", dir / "dest");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  EXPECT_NE(r.error().text().find("(os error 2)"), std::string::npos);
}

TEST(UnpackRuntime, PackagesBeyondTheirSizesAreRefused) {
  const std::string body(4000, 'x');
  const std::string zip = fakes::make_zip(runtime_with(fakes::file_entry("jdk/lib/modules", body)));
  const std::string one = fakes::make_zip({fakes::file_entry("jdk/lib/modules", body)});
  struct Case {
    const char* what;
    std::string archive;
    std::string error;
  };
  const Case cases[] = {
      // A bomb's header: 2 GiB recorded for a few bytes of data.
      {"bomb", fakes::with_recorded_sizes(one, 0x80000000u), "Java package unpacks to more than 1073741824 bytes"},
      // Entries that unpack to more than they record.
      {"beyond the recorded size", fakes::with_recorded_sizes(one, 100), std::string(util::kEntryBeyondItsSize)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::TempDir dir;
    fakes::write_file(dir / "rt.zip", c.archive);
    fs::create_directories(dir / "dest");
    auto r = unpack_runtime(dir / "rt.zip", dir / "dest");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
    EXPECT_TRUE(fs::is_empty(dir / "dest"));
  }
  // Honest sizes over the limit, read from the zip's directory or the tar listing: refused
  // before anything is written. Within the limit both unpack.
  const std::string tar = fakes::make_tar_gz(runtime_with(fakes::file_entry("jdk/lib/modules", body)));
  for (const auto& [name, bytes] : {std::pair{"rt.tar.gz", tar}, std::pair{"rt.zip", zip}}) {
    SCOPED_TRACE(name);
    fakes::TempDir dir;
    fakes::write_file(dir / name, bytes);
    fs::create_directories(dir / "dest");
    // 2000 is below the 4000-byte body, so the package is refused from its listed sizes before
    // anything is written.
    auto refused = unpack_runtime(dir / name, dir / "dest", 2000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Java package unpacks to more than 2000 bytes");
    EXPECT_TRUE(fs::is_empty(dir / "dest"));
    // A limit of body size plus 100 still leaves room for the small java script, so the same
    // package unpacks.
    ASSERT_TRUE(unpack_runtime(dir / name, dir / "dest", body.size() + 100));
    EXPECT_EQ(fakes::read_file(dir / "dest/jdk/lib/modules"), body);
  }
}

TEST(UnpackRuntime, UpperCaseZipGoesToTar) {
  fakes::TempDir dir;
  fs::create_directories(dir / "dest");
  fakes::write_file(dir / "RT.ZIP", fakes::make_zip(runtime_with(fakes::file_entry("jdk/release", "x"))));
  // The zip check is case-sensitive: ".ZIP" goes to tar extraction and fails as a broken tar.
  auto r = unpack_runtime(dir / "RT.ZIP", dir / "dest");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "failed to extract Java");
}

class InstallJava : public ::testing::TestWithParam<fakes::RuntimePackage> {};

TEST_P(InstallJava, FetchesUnpacksAndRuns) {
  fakes::MirrorOptions o;
  o.runtime = GetParam();
  fakes::InstallWorld w(o);
  // Runs once for each package format the mirror can serve.
  auto java = install_java(w.ctx(), w.base());
  ASSERT_TRUE(java) << java.error().text();
  EXPECT_EQ(*java, w.base() / "jre17/jdk-17.0.99+1-jre/bin/java");
  EXPECT_EQ(w.reports(), (std::vector<ProgressReport>{{"java", 0, 1, true}, {"java", 1, 1, true}}));
  // Both the staging folder and the downloaded package are gone after a successful install.
  EXPECT_FALSE(fs::exists(w.base() / "jre17.tmp"));
  EXPECT_FALSE(fs::exists(w.base() / w.mirror.runtime_name()));
  auto query = w.server.requests_to(w.mirror.adoptium_path());
  ASSERT_EQ(query.size(), 1u);
  // The Adoptium query asks for x64 Linux JRE images from the eclipse vendor.
  EXPECT_EQ(query[0].target, "/v3/assets/latest/17/hotspot?architecture=x64&image_type=jre&os=linux&vendor=eclipse");

  // The runtime really runs: bin/java execs the machine's JDK.
  platform::ProcessSpec spec;
  spec.program = *java;
  spec.args = {"-version"};
  spec.stderr_to_stdout = true;
  auto run = run_child(spec);
  ASSERT_TRUE(run) << run.error().text();
  EXPECT_EQ(run->status.code, 0);
  EXPECT_NE(run->out.find("version \"17"), std::string::npos) << run->out;

  // A present runtime: no request, no event.
  w.clear_reports();
  w.clear_log();
  // A runtime already in place returns the same path without any request or report.
  auto again = install_java(w.ctx(), w.base());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *java);
  EXPECT_TRUE(w.reports().empty());
  EXPECT_TRUE(w.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Packages, InstallJava, ::testing::Values(fakes::RuntimePackage::TarGz, fakes::RuntimePackage::Zip),
                         [](const ::testing::TestParamInfo<fakes::RuntimePackage>& p) { return p.param == fakes::RuntimePackage::Zip ? "Zip" : "TarGz"; });

TEST(InstallJavaCases, StrayFolderReplacesRuntimeWhole) {
  fakes::InstallWorld w;
  // A folder inside `jre17` with no usable java makes the install replace `jre17` whole.
  fs::create_directories(w.base() / "jre17/stray");
  fakes::write_file(w.base() / "jre17/stray/old-file", "x");
  auto java = install_java(w.ctx(), w.base());
  ASSERT_TRUE(java) << java.error().text();
  EXPECT_FALSE(fs::exists(w.base() / "jre17/stray"));
  EXPECT_TRUE(fs::exists(*java));
}

// The old runtime is renamed away whole before anything of it is removed: a kill at any
// moment leaves jre17 absent, the old runtime or the new one, never half of one.
TEST(InstallJavaCases, UnusableRuntimeIsMovedAsideBeforeItIsRemoved) {
  fakes::InstallWorld w;
  const fs::path old_rt = w.base() / "jre17/old-runtime";
  fakes::write_file(old_rt / "release", "JAVA_VERSION=\"16\"");
  fakes::write_file(old_rt / "bin/keytool", "");  // no bin/java: unusable
  for (int i = 0; i < 20; ++i) fakes::write_file(old_rt / ("lib-" + std::to_string(i)), "x");

  // Non-blocking, so the read loop below stops once the queued events are used up.
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  // One watch sees `jre17` itself moved or deleted; the other sees files deleted inside the old
  // runtime.
  int jre_watch = inotify_add_watch(fd, (w.base() / "jre17").c_str(), IN_MOVE_SELF | IN_DELETE_SELF);
  int old_watch = inotify_add_watch(fd, old_rt.c_str(), IN_DELETE);
  ASSERT_GE(jre_watch, 0);
  ASSERT_GE(old_watch, 0);
  auto java = install_java(w.ctx(), w.base());
  ASSERT_TRUE(java) << java.error().text();

  // Events arrive in the order they happened.
  std::vector<std::pair<int, std::uint32_t>> events;
  alignas(inotify_event) char buf[64 * 1024];
  // Each record is the fixed header plus `len` name bytes, so `p` steps by both.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      events.emplace_back(e->wd, e->mask);
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(fd);
  ASSERT_FALSE(events.empty());
  // The move of `jre17` must come before any deletion inside the old runtime.
  EXPECT_EQ(events.front(), (std::pair<int, std::uint32_t>{jre_watch, IN_MOVE_SELF}))
      << "a file of the old runtime was removed while it was still jre17";
  EXPECT_TRUE(fs::exists(*java));
  EXPECT_FALSE(fs::exists(w.base() / "jre17/old-runtime"));
  // The moved-aside copy is removed once the new runtime is in place.
  EXPECT_FALSE(fs::exists(w.base() / "jre17.old"));
}

// What a kill at each point of an install leaves is cleared by the next run; only the
// runtime stays in the base.
TEST(InstallJavaCases, LeftoversOfAnInterruptedInstallAreCleared) {
  struct Case {
    const char* what;
    bool runtime_in_place;
    std::function<void(fakes::InstallWorld&)> leave;
  };
  // Writes the name of the package whose install was under way, as a run leaves it.
  auto record = [](fakes::InstallWorld& w, const std::string& name) { fakes::write_file(w.base() / "jre17.package", name); };
  auto archive = [](fakes::InstallWorld& w) { return *w.mirror.content("/adoptium/binary/" + w.mirror.runtime_name()); };
  const Case cases[] = {
      {"during the unpacking", true,
       [&](fakes::InstallWorld& w) {
         record(w, w.mirror.runtime_name());
         fakes::write_file(w.base() / w.mirror.runtime_name(), archive(w));
         fakes::write_file(w.base() / "jre17.tmp/jdk-17.0.99+1-jre/bin/java", "half");
       }},
      {"after the rename, before the archive went", true,
       [&](fakes::InstallWorld& w) {
         record(w, w.mirror.runtime_name());
         fakes::write_file(w.base() / w.mirror.runtime_name(), archive(w));
       }},
      {"after the old runtime was moved aside", false,
       [&](fakes::InstallWorld& w) {
         record(w, w.mirror.runtime_name());
         fakes::write_file(w.base() / w.mirror.runtime_name(), archive(w));
         fs::rename(w.base() / "jre17", w.base() / "jre17.old");
         fakes::write_file(w.base() / "jre17.tmp/jdk-17.0.99+1-jre/bin/java", "whole or not");
       }},
      {"during the download of an older package", false,
       [&](fakes::InstallWorld& w) {
         record(w, "OpenJDK17U-jre_x64_older.tar.gz");
         fakes::write_file(w.base() / "OpenJDK17U-jre_x64_older.tar.part", "half a package");
         fs::remove_all(w.base() / "jre17");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::InstallWorld w;
    ASSERT_TRUE(install_java(w.ctx(), w.base()));
    c.leave(w);
    w.clear_log();
    auto java = install_java(w.ctx(), w.base());
    ASSERT_TRUE(java) << java.error().text();
    // Where `jre17` was left usable the rerun makes no request; otherwise it makes some to install
    // again.
    EXPECT_EQ(w.requests().empty(), c.runtime_in_place);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(w.base())) left.push_back(e.path().filename().string());
    // Only `jre17` may remain in the base: staging folders, packages, markers and `jre17.old` are
    // cleared.
    EXPECT_EQ(left, std::vector<std::string>{"jre17"});
    auto run = run_child({.program = *java, .args = {"-version"}, .stderr_to_stdout = true});
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->status.code, 0) << run->out;
  }
}

TEST(InstallJavaCases, ArchiveAlreadyPresentIsNotFetched) {
  fakes::InstallWorld w;
  auto path = "/adoptium/binary/" + w.mirror.runtime_name();
  // Places the exact package the mirror serves where a download would put it.
  fakes::write_file(w.base() / w.mirror.runtime_name(), *w.mirror.content(path));
  auto java = install_java(w.ctx(), w.base());
  ASSERT_TRUE(java) << java.error().text();
  // The package on disk is used without a fetch and removed after unpacking.
  EXPECT_EQ(w.gets(path), 0u);
  EXPECT_FALSE(fs::exists(w.base() / w.mirror.runtime_name()));
}

TEST(InstallJavaCases, NoTopFolder) {
  fakes::InstallWorld w;
  // Everything sits at the archive's root, with no top folder holding `bin/java`.
  w.mirror.set_runtime_package("flat.tar.gz", fakes::make_tar_gz({fakes::file_entry("release", "x")}));
  auto java = install_java(w.ctx(), w.base());
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().text(), "Java not found after extract");
  // Both progress reports are sent before the missing executable is noticed.
  EXPECT_EQ(w.reports(), (std::vector<ProgressReport>{{"java", 0, 1, true}, {"java", 1, 1, true}}));
}

TEST(InstallJavaCases, MissingChecksumNeverMatches) {
  fakes::InstallWorld w;
  Json answer = w.mirror.adoptium_answer();
  // Without a checksum in the answer the download can never match, and the error names the package
  // link.
  answer[0]["binary"]["package"].erase("checksum");
  w.mirror.set_adoptium_answer(answer);
  auto java = install_java(w.ctx(), w.base());
  ASSERT_FALSE(java);
  std::string link = answer[0]["binary"]["package"]["link"];
  EXPECT_EQ(java.error().text(), "hash mismatch: " + link);
  EXPECT_FALSE(fs::exists(w.base() / "jre17"));
}

TEST(InstallJavaCases, HostilePackageNameWritesNothing) {
  // Names with a parent step, a separator, or nothing usable are refused before any download or
  // file write.
  for (const char* name : {"../evil.tar.gz", "sub/evil.tar.gz", "", ".."}) {
    SCOPED_TRACE(name);
    fakes::InstallWorld w;
    Json answer = w.mirror.adoptium_answer();
    answer[0]["binary"]["package"]["name"] = name;
    w.mirror.set_adoptium_answer(answer);
    auto java = install_java(w.ctx(), w.base());
    ASSERT_FALSE(java);
    EXPECT_EQ(java.error().text(), std::string("bad Java package name ") + name);
    EXPECT_TRUE(fakes::files_below(w.dir.path()).empty());
    EXPECT_EQ(w.gets("/adoptium/binary/" + w.mirror.runtime_name()), 0u);
  }
}

TEST(InstallJavaCases, QueryFailure) {
  fakes::InstallWorld w;
  // A failed Adoptium query surfaces as an Http error carrying its status.
  w.mirror.set_handler(w.mirror.adoptium_path(), [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  auto java = install_java(w.ctx(), w.base());
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().kind(), ErrorKind::Http);
  EXPECT_NE(java.error().text().find("503"), std::string::npos) << java.error().text();
}

}  // namespace
}  // namespace vdh::install
