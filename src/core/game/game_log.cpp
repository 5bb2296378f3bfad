/*
 * Copies the game's standard output into a log file line by line as it arrives. With a server, it
 * also watches for the voice-chat disconnect line and wakes whatever waits on the stop signal.
 * Reads are split on newlines with a carry-over buffer, so a line spanning two reads is written
 * whole.
 */
#include "game/game_log.hpp"

#include <string>

#include "util/text.hpp"

namespace vdh::game {

bool is_voicechat_disconnect(std::string_view line) {
  // Leading space is trimmed too; it lies in the time stamp, which is not looked at.
  std::string text = trim_unicode_space(lossy_utf8(line));
  // The text after the first "] " must equal the disconnect text exactly; "[12:00:00] " followed
  // by it matches.
  auto split = text.find("] ");
  return split != std::string::npos && std::string_view(text).substr(split + 2) == kVoicechatDisconnect;
}

void read_game_log(std::shared_ptr<platform::Process> child, std::shared_ptr<std::FILE> log, bool server_given,
                   StopSignal& stop, const std::function<void()>& started) {
  bool told = false;
  auto tell_started = [&] {
    if (!told && started) started();
    told = true;
  };
  auto handle = [&](const std::string& line) {
    // A failed write loses this line only.
    std::fwrite(line.data(), 1, line.size(), log.get());
    std::fflush(log.get());
    if (server_given && is_voicechat_disconnect(line)) stop.notify_waiters();
  };
  std::string line;
  char buffer[8192];
  for (;;) {
    auto n = platform::read_output(child->stdout_handle(), buffer, sizeof buffer);
    // A read error and the end of output both end the loop.
    if (!n || *n == 0) break;
    tell_started();
    std::string_view chunk(buffer, *n);
    for (auto nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
      // The newline stays in the line, so the log gets the bytes exactly as read.
      line.append(chunk.substr(0, nl + 1));
      handle(line);
      line.clear();
      chunk.remove_prefix(nl + 1);
    }
    line.append(chunk);
  }
  // A last line without a newline is still written.
  if (!line.empty()) handle(line);
  tell_started();
  child->close_stdout();
}

}  // namespace vdh::game
