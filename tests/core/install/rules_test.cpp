/*
 * Exercises library selection for a platform descriptor: rule_allows on rule lists,
 * allowed_libraries and find_natives_library on hand-made and real fixture documents, the readers
 * library_item and library_artifact, artifact_exists and json_str. Real documents fix the counts
 * each platform must produce, and hand-made ones cover edge cases.
 */
#include "install/rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/test_support.hpp"
#include "net/json.hpp"

namespace vdh::install {
namespace {

namespace fs = std::filesystem;
using platform::linux_descriptor;
using platform::windows_descriptor;

// A fixture that fails to load adds a non-fatal failure and gives null Json, so the test runs on
// and fails its own checks.
Json fixture(const std::string& name) {
  auto doc = load_json_file(fs::path(VDH_FIXTURES_DIR) / name);
  EXPECT_TRUE(doc) << name << ": " << (doc ? "" : doc.error().text());
  return doc ? *doc : Json();
}

// Names come in list order; a name that is not text gives an empty string.
std::vector<std::string> names(const LibraryList& libs) {
  std::vector<std::string> out;
  for (const Json* l : libs) out.push_back(json_str(*l, "name"));
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Expected results under the Windows and Linux descriptors.
struct RuleCase {
  const char* what;
  const char* rules;  // JSON, or nullptr for an entry without rules
  FeatureSet features;
  bool windows;
  bool linux;
};

// Absent or non-array rules allow, but a list where no rule matches forbids, so an empty list
// forbids. The last matching rule decides: allow then disallow windows is false on Windows and
// true on Linux. An os name must match the descriptor and arch x86 matches neither, while a
// version pattern, a non-text name or a non-object os sets no condition. Only the exact action
// allow allows, and a non-object rule forbids the whole list. A feature set to true must be held;
// one set to anything else must not be.
TEST(RuleAllows, Cases) {
  const RuleCase cases[] = {
      {"no rules", nullptr, {}, true, true},
      {"rules not an array", R"("allow")", {}, true, true},
      {"null rules", "null", {}, true, true},
      {"empty list", "[]", {}, false, false},
      {"allow then disallow osx", R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", {}, true, true},
      {"allow osx only", R"([{"action":"allow","os":{"name":"osx"}}])", {}, false, false},
      {"allow then disallow windows", R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", {},
       false, true},
      {"allow windows", R"([{"action":"allow","os":{"name":"windows"}}])", {}, true, false},
      {"allow linux", R"([{"action":"allow","os":{"name":"linux"}}])", {}, false, true},
      {"arch x86 does not match", R"([{"action":"allow","os":{"arch":"x86"}}])", {}, false, false},
      {"version pattern only matches", R"([{"action":"allow","os":{"version":"^10\\."}}])", {}, true, true},
      {"os name not text places no condition", R"([{"action":"allow","os":{"name":5}}])", {}, true, true},
      {"os not an object places none", R"([{"action":"allow","os":"windows"}])", {}, true, true},
      {"capital Allow forbids", R"([{"action":"Allow"}])", {}, false, false},
      {"no action forbids", R"([{}])", {}, false, false},
      {"non-object rule forbids", R"([{"action":"allow"}, 7])", {}, false, false},
      {"feature wanted and held", R"([{"action":"allow","features":{"has_custom_resolution":true}}])",
       {"has_custom_resolution"}, true, true},
      {"feature wanted, not held", R"([{"action":"allow","features":{"has_custom_resolution":true}}])", {}, false,
       false},
      {"feature false, not held", R"([{"action":"allow","features":{"is_demo_user":false}}])", {}, true, true},
      {"feature false, held", R"([{"action":"allow","features":{"is_demo_user":false}}])", {"is_demo_user"}, false,
       false},
      {"feature non-boolean counts as not true", R"([{"action":"allow","features":{"x":"yes"}}])", {"x"}, false,
       false},
      {"empty features matches all", R"([{"action":"allow","features":{}}])", {"anything"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json rules = c.rules ? Json::parse(c.rules) : Json();
    // A null pointer stands for no rules member, unlike a member holding JSON null; both allow.
    const Json* p = c.rules ? &rules : nullptr;
    EXPECT_EQ(rule_allows(p, c.features, windows_descriptor()), c.windows);
    EXPECT_EQ(rule_allows(p, c.features, linux_descriptor()), c.linux);
  }
}

// natives-windows survives while its -x86 and -arm64 variants drop, along with other systems'
// natives, the objc bridge and the Linux epoll library, leaving 54.
TEST(AllowedLibraries, RealVanillaFileOnWindows) {
  Json doc = fixture("1.21.1.json");
  auto libs = names(allowed_libraries(doc, windows_descriptor()));
  for (const char* kept : {"org.lwjgl:lwjgl:3.3.3:natives-windows", "org.lwjgl:lwjgl-glfw:3.3.3:natives-windows",
                           "org.lwjgl:lwjgl:3.3.3", "com.mojang:brigadier:1.3.10"})
    EXPECT_TRUE(has(libs, kept)) << kept;
  for (const char* dropped : {"org.lwjgl:lwjgl:3.3.3:natives-windows-x86", "org.lwjgl:lwjgl:3.3.3:natives-windows-arm64",
                              "org.lwjgl:lwjgl:3.3.3:natives-linux", "org.lwjgl:lwjgl:3.3.3:natives-macos",
                              "ca.weblite:java-objc-bridge:1.1",
                              "io.netty:netty-transport-native-epoll:4.1.97.Final:linux-x86_64"})
    EXPECT_FALSE(has(libs, dropped)) << dropped;
  for (const auto& n : libs) {
    EXPECT_EQ(n.find("natives-linux"), std::string::npos) << n;
    EXPECT_EQ(n.find("natives-macos"), std::string::npos) << n;
  }
  // Of the natives of 8 lwjgl modules only natives-windows survives.
  std::size_t natives = std::count_if(libs.begin(), libs.end(), [](const std::string& n) { return n.find(":natives-") != std::string::npos; });
  EXPECT_EQ(natives, 8u);
  EXPECT_EQ(libs.size(), 54u);
}

// Linux keeps 56, including both epoll libraries, which only rules decide.
TEST(AllowedLibraries, RealVanillaFileOnLinux) {
  Json doc = fixture("1.21.1.json");
  auto libs = names(allowed_libraries(doc, linux_descriptor()));
  EXPECT_TRUE(has(libs, "org.lwjgl:lwjgl:3.3.3:natives-linux"));
  EXPECT_TRUE(has(libs, "io.netty:netty-transport-native-epoll:4.1.97.Final:linux-x86_64"));
  EXPECT_TRUE(has(libs, "io.netty:netty-transport-native-epoll:4.1.97.Final:linux-aarch_64"));  // no natives- prefix
  EXPECT_FALSE(has(libs, "org.lwjgl:lwjgl:3.3.3:natives-windows"));
  EXPECT_FALSE(has(libs, "ca.weblite:java-objc-bridge:1.1"));
  EXPECT_EQ(libs.size(), 56u);
  // File order is kept.
  auto full = names(allowed_libraries(doc, linux_descriptor()));
  auto a = std::find(full.begin(), full.end(), "org.lwjgl:lwjgl:3.3.3");
  auto b = std::find(full.begin(), full.end(), "org.lwjgl:lwjgl:3.3.3:natives-linux");
  EXPECT_LT(a, b);
}

// find_natives_library gives the index of the next natives entry at or after the start, or
// nothing. Resuming at *at + 1 walks them all: 8 per platform, each with the platform's own
// classifier.
TEST(AllowedLibraries, NativesNamesFromThePlatformLists) {
  Json doc = fixture("1.21.1.json");
  for (const auto* sys : {&windows_descriptor(), &linux_descriptor()}) {
    auto allowed = allowed_libraries(doc, *sys);
    std::vector<std::string> natives;
    for (auto at = find_natives_library(allowed, 0); at; at = find_natives_library(allowed, *at + 1))
      natives.push_back(json_str(*allowed[*at], "name"));
    std::string want = sys == &windows_descriptor() ? ":natives-windows" : ":natives-linux";
    EXPECT_EQ(natives.size(), 8u) << sys->os_name;
    for (const auto& n : natives) EXPECT_TRUE(n.ends_with(want)) << n;
  }
}

// A classifier starting with natives- stays only as natives- plus the os name, so the arm64, x86
// and bare natives-x86 forms drop. -x86, no classifier and two parts stay. A name that is not text
// stays as empty, and the entry with empty rules drops.
TEST(AllowedLibraries, ClassifierRule) {
  Json doc = Json::parse(R"({"libraries":[
    {"name":"a:b:1:natives-windows-arm64:extra"},
    {"name":"a:b:1:natives-windows-x86"},
    {"name":"a:b:1:natives-windows"},
    {"name":"a:b:1:natives-x86"},
    {"name":"a:b:1:-x86"},
    {"name":"a:b:1"},
    {"name":"a:b"},
    {"name":5},
    {"rules":[]}
  ]})");
  auto libs = names(allowed_libraries(doc, windows_descriptor()));
  EXPECT_EQ(libs, (std::vector<std::string>{"a:b:1:natives-windows", "a:b:1:-x86", "a:b:1", "a:b", ""}));
  // A libraries object, or a document that is an array, gives nothing.
  EXPECT_TRUE(allowed_libraries(Json::parse(R"({"libraries":{}})"), windows_descriptor()).empty());
  EXPECT_TRUE(allowed_libraries(Json::array(), windows_descriptor()).empty());
}

// Every Forge library survives on both platforms, and every path passes check_library_paths.
TEST(AllowedLibraries, RealForgeProfileIsWhole) {
  Json doc = fixture("forge-1.20.1-47.1.46.json");
  for (const auto* sys : {&windows_descriptor(), &linux_descriptor()}) {
    auto allowed = allowed_libraries(doc, *sys);
    EXPECT_EQ(allowed.size(), doc["libraries"].size());
    EXPECT_TRUE(check_library_paths(allowed));
  }
}

TEST(LibraryReaders, VanillaAndForgeForms) {
  const fs::path libs = "/g/libraries";
  Json with_sha = Json::parse(R"({"downloads":{"artifact":{"path":"a/b/c.jar","url":"https://x/c.jar","sha1":"ABC"}}})");
  Json no_sha = Json::parse(R"({"downloads":{"artifact":{"path":"a/b/c.jar","url":"https://x/c.jar"}}})");
  Json local = Json::parse(R"({"downloads":{"artifact":{"path":"a/b/c.jar","url":"","sha1":"abc"}}})");
  Json no_artifact = Json::parse(R"({"name":"x:y:1"})");

  // The path is joined under the libraries folder, and the digest is kept as written, upper case
  // included.
  auto v = library_item(libs, with_sha);
  ASSERT_TRUE(v && *v);
  EXPECT_EQ((*v)->url, "https://x/c.jar");
  EXPECT_EQ((*v)->path, fs::path("/g/libraries/a/b/c.jar"));
  EXPECT_EQ((*v)->sha, std::optional<std::string>("ABC"));

  // Without a sha1 the two readers part ways, and library_artifact leaves size unset too since
  // none is listed.
  auto v2 = library_item(libs, no_sha);
  ASSERT_TRUE(v2 && *v2);
  EXPECT_EQ((*v2)->sha, std::optional<std::string>(""));  // the empty digest matches nothing
  auto f2 = library_artifact(libs, no_sha);
  ASSERT_TRUE(f2 && *f2);
  EXPECT_FALSE((*f2)->sha.has_value());  // presence only
  EXPECT_FALSE((*f2)->size.has_value());
  // A listed size is checked even where no digest is.
  Json sized = Json::parse(R"({"downloads":{"artifact":{"path":"a/b/c.jar","url":"https://x/c.jar","size":2834}}})");
  auto f4 = library_artifact(libs, sized);
  ASSERT_TRUE(f4 && *f4);
  EXPECT_EQ((*f4)->size, std::optional<std::uint64_t>(2834));
  EXPECT_FALSE((*f4)->sha.has_value());
  // A size written as a string is ignored, not converted.
  sized["downloads"]["artifact"]["size"] = "2834";
  EXPECT_FALSE((*library_artifact(libs, sized))->size.has_value());

  // An empty url gives library_artifact no item and no error, while library_item still gives one.
  auto f3 = library_artifact(libs, local);
  ASSERT_TRUE(f3);
  EXPECT_FALSE(f3->has_value());
  auto v3 = library_item(libs, local);
  ASSERT_TRUE(v3 && *v3);

  // With no artifact neither reader gives an item, and neither fails.
  EXPECT_FALSE(library_item(libs, no_artifact)->has_value());
  EXPECT_FALSE(library_artifact(libs, no_artifact)->has_value());
}

// Each of the 54 allowed vanilla libraries gives an item from libraries.minecraft.net with a
// 40-character digest. Each of the 29 allowed Forge libraries gives an artifact with one.
TEST(LibraryReaders, RealDocumentsGiveSafeItems) {
  const fs::path libs = "/g/libraries";
  Json vanilla = fixture("1.21.1.json");
  std::size_t items = 0;
  for (const Json* lib : allowed_libraries(vanilla, windows_descriptor())) {
    auto item = library_item(libs, *lib);
    ASSERT_TRUE(item) << item.error().text();
    ASSERT_TRUE(item->has_value());
    EXPECT_EQ((*item)->sha->size(), 40u);
    EXPECT_TRUE((*item)->url.starts_with("https://libraries.minecraft.net/"));
    ++items;
  }
  EXPECT_EQ(items, 54u);
  Json forge = fixture("forge-1.20.1-47.1.46.json");
  std::size_t remote = 0;
  for (const Json* lib : allowed_libraries(forge, windows_descriptor())) {
    auto item = library_artifact(libs, *lib);
    ASSERT_TRUE(item) << item.error().text();
    ASSERT_TRUE(item->has_value());
    EXPECT_EQ((*item)->sha->size(), 40u);
    ++remote;
  }
  EXPECT_EQ(remote, 29u);
}

// Each unsafe path fails both readers and check_library_paths with the raw path in the message.
// artifact_exists says false for it even with / as the folder.
TEST(LibraryReaders, UnsafeArtifactPathsAreRefused) {
  const fs::path libs = "/g/libraries";
  for (const char* path : {"../../etc/passwd", "/etc/passwd", "a/../../b.jar", "C:/x.jar", "a\\..\\b.jar", "", "a//b.jar"}) {
    SCOPED_TRACE(path);
    Json lib = {{"downloads", {{"artifact", {{"path", path}, {"url", "https://x/y.jar"}, {"sha1", "00"}}}}}};
    auto v = library_item(libs, lib);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), std::string("bad library path ") + path);
    EXPECT_FALSE(library_artifact(libs, lib));
    EXPECT_FALSE(check_library_paths({&lib}));
    EXPECT_FALSE(artifact_exists("/", lib));  // never looked up outside
  }
}

// A named file counts only if present, whatever its url. No artifact, or one that is not an
// object, names no file and counts as present.
TEST(ArtifactExists, PresenceOnly) {
  fakes::TempDir dir;
  const fs::path libs = dir.path();
  fakes::write_file(libs / "a/b/present.jar", "");
  auto lib = [](const char* path, const char* url) {
    return Json{{"downloads", {{"artifact", {{"path", path}, {"url", url}}}}}};
  };
  EXPECT_TRUE(artifact_exists(libs, lib("a/b/present.jar", "")));
  EXPECT_FALSE(artifact_exists(libs, lib("a/b/missing.jar", "")));
  EXPECT_FALSE(artifact_exists(libs, lib("a/b/missing.jar", "https://x")));
  EXPECT_TRUE(artifact_exists(libs, Json{{"name", "no:artifact:1"}}));
  EXPECT_TRUE(artifact_exists(libs, Json{{"downloads", {{"artifact", "not an object"}}}}));
}

// Only a string member of an object counts; null, a number, a missing key or a value that is not
// an object all give an empty string.
TEST(JsonStr, OnlyText) {
  Json v = {{"s", "text"}, {"n", 5}, {"nul", nullptr}};
  EXPECT_EQ(json_str(v, "s"), "text");
  EXPECT_EQ(json_str(v, "n"), "");
  EXPECT_EQ(json_str(v, "nul"), "");
  EXPECT_EQ(json_str(v, "missing"), "");
  EXPECT_EQ(json_str(Json::array({"s"}), "s"), "");
  EXPECT_EQ(json_str(Json("s"), "s"), "");
}

}  // namespace
}  // namespace vdh::install
