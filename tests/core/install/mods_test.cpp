/*
 * Exercises the mod sync. mod_url joins a service path to the base, and is_stale_mod_file decides
 * which old names may go. sync_mods downloads the listed mods into mods/ and records their names
 * in .vdh-managed.json there. A later sync deletes only recorded names the new list drops, so the
 * player's own files stay. The ModSync fixture runs sync_mods on an InstallWorld.
 */
#include "install/mods.hpp"

#include <gtest/gtest.h>

#include "fakes/install_world.hpp"

namespace vdh::install {
namespace {

namespace fs = std::filesystem;
using fakes::ProgressReport;

// Only a path starting with a slash is accepted; empty text, a full URL and a relative path are
// refused.
TEST(ModUrl, ServicePathsOnly) {
  EXPECT_EQ(*mod_url("https://svc", "/mods/a.jar"), "https://svc/mods/a.jar");
  for (const char* bad : {"", "https://evil/a.jar", "mods/a.jar"}) {
    auto u = mod_url("https://svc", bad);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().text(), std::string("bad mod url ") + bad);
  }
}

// A name is stale only if it passes the mod name rule and is missing from the current list,
// compared byte for byte. A name failing the rule is never stale, so it is never deleted.
TEST(StaleModFile, OnlyRecordedPlainNames) {
  std::vector<std::string> now = {"b.jar"};
  EXPECT_TRUE(is_stale_mod_file(now, "a.jar"));
  EXPECT_FALSE(is_stale_mod_file(now, "b.jar"));
  EXPECT_TRUE(is_stale_mod_file(now, "B.jar"));  // byte for byte
  for (const char* never : {"../evil.jar", "sub/x.jar", ".hidden.jar", "x.zip", "C:x.jar", "..", ""})
    EXPECT_FALSE(is_stale_mod_file(now, never)) << never;
}

class ModSync : public ::testing::Test {
 protected:
  Result<void> sync(const Json& mods) { return sync_mods(w.ctx(), w.game(), mods); }
  Json entries(std::initializer_list<const fakes::MirrorMod*> mods) {
    Json out = Json::array();
    for (const auto* m : mods) out.push_back(fakes::Mirror::mod_entry(*m));
    return out;
  }
  // The record is read as raw text so cases pin its exact form: a compact JSON array in list
  // order.
  std::string managed() { return fakes::read_file(w.game() / "mods/.vdh-managed.json"); }
  fs::path mods_dir() const { return w.game() / "mods"; }
  fakes::InstallWorld w;
};

// players-own.jar was never recorded, so no sync deletes it.
TEST_F(ModSync, ReplacesItsOwnModsAndKeepsThePlayers) {
  const auto& a = w.mirror.mods()[0];
  const auto& b = w.mirror.mods()[1];
  fakes::write_file(mods_dir() / "players-own.jar", "mine");

  ASSERT_TRUE(sync(entries({&a, &b})));
  EXPECT_EQ(managed(), R"(["mirror-mod-0.jar","mirror-mod-1.jar"])");
  EXPECT_EQ(fakes::read_file(mods_dir() / a.file), a.bytes);
  EXPECT_EQ(w.reports().front(), (ProgressReport{"mods", 0, 2, false}));
  EXPECT_EQ(w.reports().back(), (ProgressReport{"mods", 2, 2, true}));

  // The next record moves b to a new name and drops a.
  auto c = w.mirror.add_mod("renamed.jar", b.bytes);
  // c has b's bytes under a new name, and both recorded names the new list drops are deleted.
  w.clear_log();
  w.clear_reports();
  ASSERT_TRUE(sync(entries({&c})));
  EXPECT_FALSE(fs::exists(mods_dir() / a.file));
  EXPECT_FALSE(fs::exists(mods_dir() / b.file));
  EXPECT_TRUE(fs::exists(mods_dir() / "renamed.jar"));
  EXPECT_EQ(managed(), R"(["renamed.jar"])");
  EXPECT_EQ(fakes::read_file(mods_dir() / "players-own.jar"), "mine");
  // No temporary record file is left after the record is rewritten.
  EXPECT_FALSE(fs::exists(mods_dir() / ".vdh-managed.json.tmp"));

  // A digest that matches is not fetched again.
  w.clear_log();
  ASSERT_TRUE(sync(entries({&c})));
  // The file on disk already matches the digest, so the URL is not requested.
  EXPECT_EQ(w.gets(c.url), 0u);

  // No mods at all: every recorded mod goes, the player's stays.
  for (const Json& none : {Json(), Json("x"), Json::object()}) {
    w.clear_reports();
    ASSERT_TRUE(sync(none));
    EXPECT_EQ(w.reports(), (std::vector<ProgressReport>{{"mods", 0, 0, false}}));
    EXPECT_EQ(managed(), "[]");
  }
  EXPECT_EQ(fakes::files_below(mods_dir()), (std::vector<std::string>{".vdh-managed.json", "players-own.jar"}));
}

// Each bad entry follows a good one, yet no request, deletion or record write happens. Mod 0 stays
// on disk and in the record even though the list drops it.
TEST_F(ModSync, HostileEntriesWriteAndDeleteNothing) {
  const auto& a = w.mirror.mods()[0];
  ASSERT_TRUE(sync(entries({&a})));
  const std::string before = managed();
  struct Case {
    Json entry;
    std::string error;
  };
  // A file or url that is not text or is missing reads as empty in the message. The NUL case gives
  // explicit lengths because a literal would end at the NUL.
  const Case cases[] = {
      {{{"file", "../x.jar"}, {"url", "/mods/x.jar"}}, "bad mod file name ../x.jar"},
      {{{"file", "C:x.jar"}, {"url", "/mods/x.jar"}}, "bad mod file name C:x.jar"},
      {{{"file", ".hidden.jar"}, {"url", "/mods/x.jar"}}, "bad mod file name .hidden.jar"},
      {{{"file", "x.zip"}, {"url", "/mods/x.zip"}}, "bad mod file name x.zip"},
      {{{"file", "sub\\x.jar"}, {"url", "/mods/x.jar"}}, "bad mod file name sub\\x.jar"},
      {{{"file", std::string("nul\0.jar", 8)}, {"url", "/mods/x.jar"}}, std::string("bad mod file name nul\0.jar", 26)},
      {{{"file", "line\nbreak.jar"}, {"url", "/mods/x.jar"}}, "bad mod file name line\nbreak.jar"},
      {{{"file", 5}, {"url", "/mods/x.jar"}}, "bad mod file name "},
      {{{"url", "/mods/x.jar"}}, "bad mod file name "},
      {{{"file", "x.jar"}, {"url", "https://evil.example/x.jar"}}, "bad mod url https://evil.example/x.jar"},
      {{{"file", "x.jar"}}, "bad mod url "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    w.clear_log();
    // The bad entry comes after a good one: still nothing is fetched or deleted.
    Json list = entries({&w.mirror.mods()[1]});
    list.push_back(c.entry);
    auto r = sync(list);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
    for (const auto& req : w.requests()) ADD_FAILURE() << "request " << req.path;
    EXPECT_EQ(managed(), before);
    EXPECT_EQ(fakes::files_below(mods_dir()), (std::vector<std::string>{".vdh-managed.json", a.file}));
    EXPECT_FALSE(fs::exists(w.game() / "x.jar"));
  }
}

TEST_F(ModSync, DoubleDotInsideANameIsAnOrdinaryName) {
  auto m = w.mirror.add_mod("my..mod.jar", "a mod with two dots");
  ASSERT_TRUE(sync(entries({&m})));
  EXPECT_EQ(fakes::read_file(mods_dir() / "my..mod.jar"), "a mod with two dots");
  EXPECT_EQ(managed(), R"(["my..mod.jar"])");
  // Recorded, so it goes when the list drops it.
  ASSERT_TRUE(sync(Json::array()));
  EXPECT_FALSE(fs::exists(mods_dir() / "my..mod.jar"));
}

// A failed download keeps the old record and the old mod, so deletion and the record update wait
// for every download to pass.
TEST_F(ModSync, ListIsKeptWhenADownloadFails) {
  const auto& a = w.mirror.mods()[0];
  ASSERT_TRUE(sync(entries({&a})));
  Json broken = entries({&w.mirror.mods()[1]});
  broken[0].erase("sha256");
  auto r = sync(broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "hash mismatch: " + w.mirror.url(w.mirror.mods()[1].url));
  EXPECT_EQ(managed(), R"(["mirror-mod-0.jar"])");
  EXPECT_TRUE(fs::exists(mods_dir() / a.file));
}

// A record that is not a JSON array of strings is ignored whole. old.jar survives even when listed
// beside a number, and the record becomes an empty array. Names failing the rule, like
// ../outside.jar, are never deleted.
TEST_F(ModSync, OddRecordedLists) {
  fakes::write_file(mods_dir() / "old.jar", "x");
  for (const char* list : {R"({"not":"a list"})", R"(["old.jar", 5])", "not json", R"(["../outside.jar", "sub/x.jar"])"}) {
    SCOPED_TRACE(list);
    fakes::write_file(mods_dir() / ".vdh-managed.json", list);
    fakes::write_file(w.game() / "outside.jar", "keep");
    ASSERT_TRUE(sync(Json::array()));
    EXPECT_TRUE(fs::exists(mods_dir() / "old.jar"));
    EXPECT_TRUE(fs::exists(w.game() / "outside.jar"));
    EXPECT_EQ(managed(), "[]");
  }
  // A recorded name the player already deleted.
  fakes::write_file(mods_dir() / ".vdh-managed.json", R"(["gone.jar","old.jar"])");
  // A recorded name that is already gone does not stop old.jar from being deleted.
  ASSERT_TRUE(sync(Json::array()));
  EXPECT_FALSE(fs::exists(mods_dir() / "old.jar"));
}

}  // namespace
}  // namespace vdh::install
