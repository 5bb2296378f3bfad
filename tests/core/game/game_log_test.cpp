#include "game/game_log.hpp"

#include <gtest/gtest.h>

namespace vdh::game {
namespace {

TEST(VoicechatLine, MatchesOnlyTheExactTextAfterTheTimeStamp) {
  const std::string text(kVoicechatDisconnect);
  const std::pair<std::string, bool> cases[] = {
      {"[12:34:56] " + text + "\n", true},
      {"[12:34:56] " + text + "\r\n", true},
      {"[12:34:56] " + text + "   \t\n", true},
      {"[12:34:56] " + text, true},
      {"[anything at all] " + text + "\n", true},
      {"[12:34:56] " + text + " now\n", false},
      {"[12:34:56] " + text + ".\n", false},
      {text + "\n", false},  // no time stamp: the first "] " lies inside the text
      {"[12:34:56]" + text + "\n", false},
      {"[12:34:56] [Render thread/INFO] [voicechat/]: [voicechat] disconnecting voicechat\n", false},
      {"\xff\xfe] " + text + "\n", true},  // the time stamp is not looked at
      {"", false},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(is_voicechat_disconnect(line), expected) << line;
}

}  // namespace
}  // namespace vdh::game
