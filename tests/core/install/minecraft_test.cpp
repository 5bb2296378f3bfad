/*
 * Exercises the base-game installer: copying native libraries out of jars, turning an asset index
 * into download items, and whole install runs. Unit cases build zips and JSON in a TempDir and
 * pass allowed_libraries' pick for a platform to extract_natives. Install cases drive
 * install_minecraft through an InstallWorld whose fake mirror records each request and progress
 * report. Several cases spoil one served value and check that the failing step wrote no file that
 * value names.
 */
#include "install/minecraft.hpp"

#include <gtest/gtest.h>

#include "fakes/install_archives.hpp"
#include "fakes/install_world.hpp"

namespace vdh::install {
namespace {

namespace fs = std::filesystem;
using fakes::ProgressReport;

// Smallest entry extract_natives reads: the name's fourth part is the classifier that
// allowed_libraries matches against the platform, and the path is relative to the libraries
// folder.
Json natives_lib(const std::string& classifier, const std::string& path) {
  return {{"name", "org.lwjgl:lwjgl:3.3.3:" + classifier}, {"downloads", {{"artifact", {{"path", path}}}}}};
}

// Extraction is flat, so windows/x64/org/lwjgl/lwjgl.dll lands as natives/lwjgl.dll. Only
// lower-case .dll, .so, .dylib and .jnilib entries are copied, so the .sha1 file, the manifest and
// upper.DLL are skipped. The first copy of a name wins, both within a jar and across jars, and a
// file already present is kept.
TEST(ExtractNatives, FlatFirstWinsExistingKept) {
  fakes::TempDir dir;
  const fs::path libs = dir / "libraries";
  fakes::write_file(libs / "a.jar", fakes::make_zip({
                                        fakes::dir_entry("windows/x64/org/lwjgl/"),
                                        fakes::file_entry("windows/x64/org/lwjgl/lwjgl.dll", "first"),
                                        fakes::file_entry("windows/x64/org/lwjgl/lwjgl.dll.sha1", "digest"),
                                        fakes::file_entry("META-INF/MANIFEST.MF", "m"),
                                        fakes::file_entry("other/lwjgl.dll", "second"),
                                        fakes::file_entry("libglfw.so", "so"),
                                        fakes::file_entry("x/libA.dylib", "dylib"),
                                        fakes::file_entry("x/libB.jnilib", "jnilib"),
                                        fakes::file_entry("x/upper.DLL", "no"),
                                    }));
  fakes::write_file(libs / "b.jar", fakes::make_zip({fakes::file_entry("lwjgl.dll", "later jar"),
                                                     fakes::file_entry("kept.dll", "from b")}));
  fakes::write_file(dir / "natives/kept.dll", "already here");
  // This entry is allowed but is not natives, so missing.jar is never opened; opening it would
  // give the Io error seen in UnreadableJars.
  Json doc = {{"libraries", {natives_lib("natives-windows", "a.jar"), natives_lib("natives-windows", "b.jar"),
                             Json{{"name", "plain:lib:1"}, {"downloads", {{"artifact", {{"path", "missing.jar"}}}}}}}}};
  auto allowed = allowed_libraries(doc, platform::windows_descriptor());
  auto r = extract_natives(libs, allowed, dir / "natives");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(fakes::files_below(dir / "natives"),
            (std::vector<std::string>{"kept.dll", "libA.dylib", "libB.jnilib", "libglfw.so", "lwjgl.dll"}));
  EXPECT_EQ(fakes::read_file(dir / "natives/lwjgl.dll"), "first");
  EXPECT_EQ(fakes::read_file(dir / "natives/kept.dll"), "already here");
}

// One unsafe entry follows a fine one in the second jar. The failure must leave even good.dll from
// the first jar unwritten, so every jar is checked before any write.
TEST(ExtractNatives, HostileJarWritesNothing) {
  struct Case {
    const char* what;
    fakes::ArchiveEntry entry;
  };
  const Case cases[] = {
      {"backslash escape", fakes::file_entry("..\\..\\evil.dll", "x")},
      {"drive", fakes::file_entry("natives/C:evil.dll", "x")},
      {"control character", fakes::file_entry("natives/ev\nil.so", "x")},
      {"symlink", fakes::symlink_entry("natives/liblink.so", "/etc/passwd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::TempDir dir;
    const fs::path libs = dir / "libraries";
    fakes::write_file(libs / "good.jar", fakes::make_zip({fakes::file_entry("good.dll", "ok")}));
    fakes::write_file(libs / "bad.jar", fakes::make_zip({fakes::file_entry("fine.dll", "ok"), c.entry}));
    Json doc = {{"libraries", {natives_lib("natives-windows", "good.jar"), natives_lib("natives-windows", "bad.jar")}}};
    auto r = extract_natives(libs, allowed_libraries(doc, platform::windows_descriptor()), dir / "natives");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("bad native file"), std::string::npos) << r.error().text();
    EXPECT_TRUE(fakes::files_below(dir / "natives").empty());
    // Only the two jars may exist below the temp dir, so a write that escaped the natives folder
    // would show up here.
    EXPECT_TRUE(fakes::files_below(dir.path()) == (std::vector<std::string>{"libraries/bad.jar", "libraries/good.jar"}));
  }
}

// A present jar that is not a zip gives an Archive error, and an absent one gives an Io error.
// Both need the one-argument allowed_libraries to keep the natives-linux entry.
TEST(ExtractNatives, UnreadableJars) {
  fakes::TempDir dir;
  fakes::write_file(dir / "libraries/junk.jar", "not a zip");
  Json doc = {{"libraries", {natives_lib("natives-linux", "junk.jar")}}};
  auto r = extract_natives(dir / "libraries", allowed_libraries(doc), dir / "natives");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Archive);
  Json missing = {{"libraries", {natives_lib("natives-linux", "missing.jar")}}};
  r = extract_natives(dir / "libraries", allowed_libraries(missing), dir / "natives");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
}

// Items follow object name order, not hash order. h1 begins with b6, so its URL is base/b6/h1 and
// its path objects/b6/h1. Two names sharing a hash give two items with one path.
TEST(AssetItems, ObjectsInNameOrder) {
  const std::string h1 = "b62ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e3356", h2 = "5ff04807c356f1beed0b86ccf659b44b9983e3fa";
  Json index = {{"objects", {{"b/second", {{"hash", h2}}}, {"a/first", {{"hash", h1}}}, {"c/again", {{"hash", h1}}}}}};
  auto items = asset_items(index, "/g/assets/objects", "https://objects.example");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].url, "https://objects.example/b6/" + h1);
  EXPECT_EQ((*items)[0].path, fs::path("/g/assets/objects/b6") / h1);
  EXPECT_EQ((*items)[0].sha, h1);
  EXPECT_EQ((*items)[1].sha, h2);
  EXPECT_EQ((*items)[2].path, (*items)[0].path);  // two names, one object
  // A missing objects member or an objects array is not an error, just an empty list.
  EXPECT_TRUE(asset_items(Json::object(), "/o", "https://x")->empty());
  EXPECT_TRUE(asset_items(Json{{"objects", Json::array()}}, "/o", "https://x")->empty());
}

// A traversal path, a hash that is too short, an empty hash, a suffix after a valid hash and a
// non-hex letter all fail. The good entry does not save the call, and the message ends with the
// raw value.
TEST(AssetItems, HostileHashesAreRefused) {
  for (const char* hash : {"../../../../etc/passwd", "ab", "", "b62ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e3356/..",
                           "zz2ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e3356"}) {
    SCOPED_TRACE(hash);
    Json index = {{"objects", {{"good", {{"hash", "b62ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e3356"}}}, {"x", {{"hash", hash}}}}}};
    auto items = asset_items(index, "/o", "https://x");
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error().text(), std::string("bad asset hash ") + hash);
  }
  // A hash that is not text reads as empty in the message.
  auto items = asset_items(Json{{"objects", {{"x", {{"hash", 5}}}}}}, "/o", "https://x");
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().text(), "bad asset hash ");
}

TEST(InstallMinecraft, FreshThenComplete) {
  fakes::InstallWorld w;
  auto doc = install_minecraft(w.ctx(), w.game(), "1.20.1");
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(*doc, w.mirror.vanilla());

  // client jar + 4 plain libraries + natives-linux; 8 objects + the duplicate name.
  auto reports = w.reports();
  ASSERT_FALSE(reports.empty());
  // Each stage opens with a 0-of-total report and adds one per finished item, so 6 libraries give
  // 7 events and 9 asset items give 10.
  EXPECT_EQ(reports.front(), (ProgressReport{"libraries", 0, 6, false}));
  EXPECT_EQ(reports.back(), (ProgressReport{"assets", 9, 9, true}));
  std::size_t libs_events = 0, asset_events = 0;
  for (const auto& r : reports) (r.stage == "libraries" ? libs_events : asset_events)++;
  EXPECT_EQ(libs_events, 7u);
  EXPECT_EQ(asset_events, 10u);

  const fs::path g = w.game();
  EXPECT_TRUE(fs::exists(g / "versions/1.20.1/1.20.1.json"));
  EXPECT_EQ(fs::file_size(g / "versions/1.20.1/1.20.1.jar"), w.mirror.options().client_jar_size);
  // Windows natives and the objc library are excluded for this world's platform, so they are
  // neither on disk nor requested.
  for (const auto& lib : w.mirror.libraries()) {
    bool wanted = lib.name.find("natives-windows") == std::string::npos && lib.name.find("objc") == std::string::npos;
    EXPECT_EQ(fs::exists(g / "libraries" / lib.path), wanted) << lib.name;
    if (!wanted) {
      EXPECT_EQ(w.gets(fakes::Mirror::library_url_path(lib.path)), 0u) << lib.name;
    }
  }
  EXPECT_EQ(fakes::files_below(g / "natives"), (std::vector<std::string>{"liblwjgl.so"}));
  EXPECT_EQ(fakes::read_file(g / "natives/liblwjgl.so"), "native code of liblwjgl.so");
  for (const auto& h : w.mirror.asset_hashes()) EXPECT_TRUE(fs::exists(g / "assets/objects" / h.substr(0, 2) / h));
  EXPECT_TRUE(fs::exists(g / "assets/indexes/mirror-5.json"));

  // Over complete files: the manifest is fetched again, nothing else; every item finishes unfetched.
  w.clear_reports();
  w.clear_log();
  ASSERT_TRUE(install_minecraft(w.ctx(), g, "1.20.1"));
  auto requests = w.requests();
  // Only the version manifest is fetched again. Every file on disk passes its check, so no report
  // says downloading.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/mc/game/version_manifest_v2.json");
  for (const auto& r : w.reports()) EXPECT_FALSE(r.downloading) << r.stage << " " << r.done;
}

// The failure comes before anything is created, even the game folder.
TEST(InstallMinecraft, UnknownVersionWritesNothing) {
  fakes::InstallWorld w;
  auto doc = install_minecraft(w.ctx(), w.game(), "9.9.9");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().text(), "unknown Minecraft version 9.9.9");
  EXPECT_FALSE(fs::exists(w.game()));
}

// A missing sha1 makes that library fail with a hash mismatch on its URL instead of being accepted
// unchecked.
TEST(InstallMinecraft, LibraryWithoutDigestFails) {
  fakes::InstallWorld w;
  Json v = w.mirror.vanilla();
  v["libraries"][1]["downloads"]["artifact"].erase("sha1");
  w.mirror.set_vanilla(v);
  auto doc = install_minecraft(w.ctx(), w.game(), "1.20.1");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().text(), "hash mismatch: " + v["libraries"][1]["downloads"]["artifact"]["url"].get<std::string>());
}

TEST(InstallMinecraft, NoObjects) {
  fakes::InstallWorld w;
  w.mirror.set_asset_index(Json::object());
  ASSERT_TRUE(install_minecraft(w.ctx(), w.game(), "1.20.1"));
  EXPECT_EQ(w.reports().back(), (ProgressReport{"assets", 0, 0, false}));
}

// A hostile value in the version file or the asset index fails the step before anything it names is written.
TEST(InstallMinecraft, HostileDocumentValuesWriteNothing) {
  // Only whether written is empty is checked. Non-empty means the version file must be the only
  // file; empty means the run got past the libraries.
  struct Case {
    const char* what;
    std::function<void(fakes::Mirror&)> spoil;
    std::string error;
    std::vector<std::string> written;  // below the game folder
  };
  const std::vector<std::string> docs = {"versions/1.20.1/1.20.1.json"};
  // Only 1.20.1.json may exist after the first three cases, so library paths and the asset index
  // id are checked before the client jar or any library is written. The bad asset hash is caught
  // after the libraries but before any object.
  const std::vector<Case> cases = {
      {"library path escapes",
       [](fakes::Mirror& m) {
         Json v = m.vanilla();
         v["libraries"][2]["downloads"]["artifact"]["path"] = "../../../evil.jar";
         m.set_vanilla(v);
       },
       "bad library path ../../../evil.jar", docs},
      {"absolute library path",
       [](fakes::Mirror& m) {
         Json v = m.vanilla();
         v["libraries"][0]["downloads"]["artifact"]["path"] = "/tmp/evil.jar";
         m.set_vanilla(v);
       },
       "bad library path /tmp/evil.jar", docs},
      {"asset index id",
       [](fakes::Mirror& m) {
         Json v = m.vanilla();
         v["assetIndex"]["id"] = "../../evil";
         m.set_vanilla(v);
       },
       "bad asset index id ../../evil", docs},
      {"asset hash",
       [](fakes::Mirror& m) {
         Json index = m.asset_index();
         index["objects"]["mirror/asset-00003.bin"]["hash"] = "../../../../../../tmp/evil";
         m.set_asset_index(index);
       },
       "bad asset hash ../../../../../../tmp/evil", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::InstallWorld w;
    c.spoil(w.mirror);
    auto doc = install_minecraft(w.ctx(), w.game(), "1.20.1");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().text(), c.error);
    auto files = fakes::files_below(w.dir.path());
    if (!c.written.empty()) {
      EXPECT_EQ(files, (std::vector<std::string>{"data/game/versions/1.20.1/1.20.1.json"}));
    } else {
      // The libraries went in; no asset object did.
      EXPECT_FALSE(fs::exists(w.game() / "assets/objects"));
      for (const auto& f : files) EXPECT_TRUE(f.starts_with("data/game/")) << f;
    }
    // Both paths lie outside the temp dir, so this catches a write that escaped through the bad
    // value.
    EXPECT_FALSE(fs::exists("/tmp/evil.jar"));
    EXPECT_FALSE(fs::exists("/tmp/evil"));
  }
}

}  // namespace
}  // namespace vdh::install
