// The refresh token in a real Secret Service. Run only through with_keyring.sh, which starts
// a private D-Bus session and gnome-keyring in a temporary HOME (never the user's own keyring).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "auth/commands.hpp"
#include "auth/credentials.hpp"
#include "fakes/auth_sign_in.hpp"
#include "fakes/auth_stand_ins.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/https_server.hpp"
#include "fakes/test_support.hpp"
#include "platform/credential_store.hpp"

namespace vdh::auth {
namespace {

// An unset variable reads as empty, so every sandbox-only test below skips outside
// `with_keyring.sh`.
std::string mode() {
  const char* m = std::getenv("VDH_KEYRING_SANDBOX");
  return m ? m : "";
}

// The do/while(0) wrapper makes the macro one statement. `GTEST_SKIP` returns from the test body
// when the mode differs.
#define REQUIRE_SANDBOX(want)                                                          \
  do {                                                                                 \
    if (mode() != (want)) GTEST_SKIP() << "needs VDH_KEYRING_SANDBOX=" << (want);      \
  } while (0)

// What another program sees in the keyring under the entry's attributes.
std::optional<std::string> secret_tool_lookup() {
  // This runs the stock command-line client with stderr discarded. A non-zero exit, as when no
  // entry matches, gives nullopt. Otherwise the output is returned exactly as printed.
  FILE* p = ::popen("secret-tool lookup service vdh-launcher account microsoft 2>/dev/null", "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int rc = ::pclose(p);
  if (rc != 0) return std::nullopt;
  return out;
}

// Regular files below the sandbox's folders that hold the text.
std::vector<std::string> files_containing(const std::string& text) {
  // Each directory named by one of these variables is walked recursively and every regular file is
  // read whole. Unset or missing directories are skipped, and unreadable subdirectories are
  // skipped rather than failing the walk.
  std::vector<std::string> hits;
  for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* dir = std::getenv(var);
    if (!dir || !std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied)) {
      if (!entry.is_regular_file()) continue;
      if (fakes::read_file(entry.path()).find(text) != std::string::npos) hits.push_back(entry.path().string());
    }
  }
  return hits;
}

// Reading a missing entry succeeds with an empty value, and removing one succeeds too. A second
// write to the same account replaces the first. The other account's entry survives the removal,
// and the command-line client agrees with each of these states.
TEST(SecretServiceStore, WritesReadsReplacesAndDeletes) {
  REQUIRE_SANDBOX("keyring");
  auto store = platform::system_credential_store();
  auto empty = store->read("vdh-launcher", "microsoft");
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_FALSE(*empty);
  EXPECT_TRUE(store->remove("vdh-launcher", "microsoft")) << "deleting nothing is no error";

  ASSERT_TRUE(store->write("vdh-launcher", "microsoft", "M.C5_BL2.-first!*$"));
  ASSERT_TRUE(store->write("vdh-launcher", "microsoft", "M.C5_BL2.-second!*$"));
  ASSERT_TRUE(store->write("vdh-launcher", "other", "unrelated"));
  auto read = store->read("vdh-launcher", "microsoft");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, "M.C5_BL2.-second!*$");
  EXPECT_EQ(secret_tool_lookup(), "M.C5_BL2.-second!*$");

  ASSERT_TRUE(store->remove("vdh-launcher", "microsoft"));
  EXPECT_FALSE(*store->read("vdh-launcher", "microsoft"));
  EXPECT_EQ(*store->read("vdh-launcher", "other"), "unrelated");
  EXPECT_FALSE(secret_tool_lookup());
}

TEST(SecretServiceStore, ASignedInSessionKeepsOnlyTheRefreshTokenThere) {
  REQUIRE_SANDBOX("keyring");
  fakes::HttpsServer server;
  fakes::AuthStandIns stand_ins(server);
  fakes::TempDir tmp;
  fakes::FakeAppHandle app(tmp.path());
  auto st = fakes::make_launcher(fakes::settings_for(server.base_url()));  // the system store

  fakes::play_sign_in_windows(app);
  auto player = login(app, *st);
  ASSERT_TRUE(player) << player.error().text();
  EXPECT_EQ(secret_tool_lookup(), stand_ins.last_refresh_token());
  for (const auto& secret : stand_ins.issued_secrets())
    EXPECT_EQ(files_containing(secret), std::vector<std::string>{}) << secret;

  auto next = fakes::make_launcher(fakes::settings_for(server.base_url()));
  auto resumed = resume(*next);
  ASSERT_TRUE(resumed) << resumed.error().text();
  EXPECT_EQ(*resumed, fakes::AuthStandIns::player());
  EXPECT_EQ(secret_tool_lookup(), stand_ins.last_refresh_token());

  ASSERT_TRUE(logout(*next));
  EXPECT_FALSE(secret_tool_lookup());
  auto again = resume(*next);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->is_null());
}

// With no Secret Service, every store call fails with the same text on both passes, showing that
// no failure state is cached. Load gives nothing and delete raises nothing. Resume then gives null
// and logout still succeeds.
TEST(NoSecretService, EveryOperationFailsTheSameWayAndIsNotRetried) {
  REQUIRE_SANDBOX("none");
  fakes::HttpsServer server;
  auto st = fakes::make_launcher(fakes::settings_for(server.base_url()));
  for (int i = 0; i < 2; ++i) {
    auto stored = store_refresh_token(*st, "M.C5_BL2.-nowhere");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().text(), "No default store has been set, so cannot search or create entries");
    EXPECT_FALSE(load_refresh_token(*st));
    delete_refresh_token(*st);
  }
  auto r = resume(*st);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(logout(*st));
}

}  // namespace
}  // namespace vdh::auth
