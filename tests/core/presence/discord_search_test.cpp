// The POSIX search for Discord's socket folders ($XDG_RUNTIME_DIR, $TMPDIR...); Windows looks
// in the pipe namespace only, so this file stays out of the Windows suite.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "fakes/fake_discord.hpp"
#include "fakes/test_support.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/presence.hpp"

namespace vdh::presence {
namespace {

using fakes::FakeDiscord;

TEST(DiscordSearch, FindsDiscordThroughTheRuntimeFolder) {
  fakes::TempDir tmp;
  fakes::TempDir other;
  ::setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
  ::setenv("TMPDIR", other.path().c_str(), 1);
  ::setenv("TMP", tmp.path().c_str(), 1);
  ::unsetenv("TEMP");
  EXPECT_EQ(platform::discord_ipc_folders(), (std::vector<std::filesystem::path>{tmp.path(), other.path(), "/tmp"}));

  FakeDiscord discord(tmp.path(), 3);  // the search tries discord-ipc-0 to -9
  PresenceOptions o;
  o.app_id = "123456789012345678";
  auto presence = Presence::create(std::move(o));
  presence->send_status(Status{"In the launcher", std::nullopt, std::nullopt, {}});
  EXPECT_TRUE(discord.wait_for_set_activities(1));
  presence.reset();
  // Once the pipe is closed the thread has left its loop and reads no more variables.
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.open_connections() == 0; }));
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("TMPDIR");
  ::unsetenv("TMP");
}

}  // namespace
}  // namespace vdh::presence
