#pragma once
// The game-log reader: the game's standard output copied into launcher-game.log line by line.
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/process.hpp"
#include "util/sync.hpp"

namespace vdh::game {

inline constexpr std::string_view kVoicechatDisconnect =
    "[Render thread/INFO] [voicechat/]: [voicechat] Disconnecting voicechat";

// The voice-chat mod's disconnect line, after the game's time stamp ("[...] ").
bool is_voicechat_disconnect(std::string_view line);

// Runs until the game's output ends. Each line goes to `log` exactly as read; with a server,
// the disconnect line wakes a watcher that is waiting on `stop` (and stores nothing).
// `started` is called once: when the first output arrives (the game is running), or when the
// output ends without any.
void read_game_log(std::shared_ptr<platform::Process> child, std::shared_ptr<std::FILE> log, bool server_given,
                   StopSignal& stop, const std::function<void()>& started = {});

}  // namespace vdh::game
