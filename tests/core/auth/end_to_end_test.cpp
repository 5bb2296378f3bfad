// A whole session against the stand-ins: sign in through the (simulated) window, use the
// service, sign out.
#include <gtest/gtest.h>

#include "auth/commands.hpp"
#include "auth_fixture.hpp"
#include "fakes/auth_sign_in.hpp"

namespace vdh::auth {
namespace {

class EndToEndTest : public testing::AuthTest {};

TEST_F(EndToEndTest, SignInUseTheServiceAndSignOut) {
  auto player = fakes::sign_in(*st, app);
  ASSERT_TRUE(player) << player.error().text();
  EXPECT_EQ((*player)["name"], fakes::AuthStandIns::kProfileName);
  EXPECT_EQ(stored(), stand_ins.last_refresh_token());
  std::string token = stand_ins.last_session_token();

  auto me = api(*st, "GET", "/api/launcher/me", std::nullopt);
  ASSERT_TRUE(me) << me.error().text();
  EXPECT_EQ((*me)["signedIn"], true);
  auto sent = stand_ins.received("/api/launcher/me");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token);

  // Logout must succeed, remove the stored refresh token and end exactly the one session token
  // that sign-in produced.
  ASSERT_TRUE(logout(*st));
  EXPECT_FALSE(stored());
  EXPECT_EQ(stand_ins.ended_sessions(), std::vector<std::string>{token});
  EXPECT_FALSE(stand_ins.session_valid(token));

  me = api(*st, "GET", "/api/launcher/me", std::nullopt);
  ASSERT_TRUE(me) << me.error().text();
  EXPECT_EQ((*me)["signedIn"], false);
  sent = stand_ins.received("/api/launcher/me");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[1].has_header("authorization"));

  EXPECT_TRUE(stand_ins.violations().empty()) << stand_ins.violations()[0];

  // The next start finds nothing to resume.
  stand_ins.clear_log();
  auto again = resume(*st);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->is_null());
  EXPECT_EQ(stand_ins.received_count(), 0u);
}

// The second launcher shares only the credential store. Its `resume` must rebuild the same player
// from the stored refresh token by running the same request chain as sign-in, without opening a
// window.
TEST_F(EndToEndTest, ANewStartResumesWithoutAWindow) {
  ASSERT_TRUE(fakes::sign_in(*st, app));
  // A second process: same credential store, fresh state, no window.
  auto next = fakes::make_launcher(fakes::settings_for(server.base_url()));
  next->credentials = store;
  stand_ins.clear_log();
  auto player = resume(*next);
  ASSERT_TRUE(player) << player.error().text();
  EXPECT_EQ(*player, fakes::AuthStandIns::player());
  EXPECT_EQ(stand_ins.chain(), fakes::AuthStandIns::sign_in_chain());
  auto me = api(*next, "GET", "/api/launcher/me", std::nullopt);
  ASSERT_TRUE(me) << me.error().text();
  EXPECT_EQ((*me)["signedIn"], true);
}

}  // namespace
}  // namespace vdh::auth
