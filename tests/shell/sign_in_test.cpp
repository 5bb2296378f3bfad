// The whole interactive sign-in in a real "msa" window against the sign-in stand-ins: the
// authorize page sends the window to the desktop redirect with a code, the navigation filter
// catches it, and the chain signs the player in.
#include <gtest/gtest.h>

#include "fakes/auth_credential_store.hpp"
#include "fakes/auth_stand_ins.hpp"
#include "fakes/https_server.hpp"
#include "gui_support.hpp"
#include "shell_harness.hpp"

namespace vdh::shell {
EmbeddedAssets test_page_assets();
}

namespace vdh::shell::testing {
namespace {

class SignInWindow : public ::testing::Test {
 protected:
  SignInWindow() : stand_ins_(server_), store_(std::make_shared<fakes::MemoryCredentialStore>()) {
    Settings s = fakes::settings_for(server_.base_url());
    s.app_identifier = unique_identifier("sign-in");
    harness_ = std::make_unique<ShellHarness>(s, test_page_assets(), /*with_windows=*/false);
    harness_->launcher().credentials = store_;
  }

  // Calls a command as the page does and waits for its answer.
  std::pair<bool, Json> call(const std::string& command) {
    std::optional<std::pair<bool, Json>> answer;
    Reply reply([&](const Json& v) { answer.emplace(true, v); }, [&](const std::string& t) { answer.emplace(false, t); });
    EXPECT_TRUE(harness_->dispatcher().dispatch(command, Json::object(), reply));
    EXPECT_TRUE(pump_until([&] { return answer.has_value(); }, std::chrono::seconds(60))) << command << " never answered";
    return answer.value_or(std::pair<bool, Json>{false, "no answer"});
  }

  fakes::HttpsServer server_;
  fakes::AuthStandIns stand_ins_;
  std::shared_ptr<fakes::MemoryCredentialStore> store_;
  std::unique_ptr<ShellHarness> harness_;
};

TEST_F(SignInWindow, SignsInThroughTheAuthorizePage) {
  if (!dev_overrides_enabled()) GTEST_SKIP() << "needs a dev-overrides build (stand-ins and their CA)";
  for (bool as_page : {false, true}) {
    SCOPED_TRACE(as_page ? "authorize page moves on by itself" : "authorize page answers 302");
    stand_ins_.set_authorize_as_page(as_page);
    stand_ins_.clear_log();
    auto [ok, player] = call("login");
    ASSERT_TRUE(ok) << player;
    EXPECT_EQ(player, fakes::AuthStandIns::player());
    EXPECT_EQ(stand_ins_.redirect_loads(), 0) << "the desktop redirect must never load";
    EXPECT_EQ(store_->get("vdh-launcher", "microsoft"), stand_ins_.last_refresh_token());
    EXPECT_TRUE(stand_ins_.violations().empty()) << stand_ins_.violations().front();
    ASSERT_TRUE(pump_until([&] { return !harness_->shell().find_window("msa"); }, std::chrono::seconds(30)))
        << "the sign-in window stayed open";
  }
}

TEST_F(SignInWindow, ClosingTheWindowCancelsTheSignIn) {
  if (!dev_overrides_enabled()) GTEST_SKIP() << "needs a dev-overrides build (stand-ins and their CA)";
  // Close the window as soon as it shows, as a player would.
  std::optional<std::pair<bool, Json>> answer;
  Reply reply([&](const Json& v) { answer.emplace(true, v); }, [&](const std::string& t) { answer.emplace(false, t); });
  stand_ins_.set_authorize_answer(std::nullopt);
  // Keep the authorize page from moving on: it answers a plain page.
  stand_ins_.answer_step(fakes::AuthStandIns::Step::Authorize, 200, "<html><body>sign in</body></html>", "text/html");
  ASSERT_TRUE(harness_->dispatcher().dispatch("login", Json::object(), reply));
  ASSERT_TRUE(pump_until([&] { return harness_->shell().gtk_window("msa") != nullptr; }));
  gtk_window_close(harness_->shell().gtk_window("msa"));
  ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, (std::pair<bool, Json>{false, "Sign-in cancelled."}));
  EXPECT_FALSE(store_->get("vdh-launcher", "microsoft"));
}

}  // namespace
}  // namespace vdh::shell::testing
