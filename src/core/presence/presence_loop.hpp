#pragma once
// The presence thread's loop: keeps Discord's activity equal to the last Status received.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/json.hpp"
#include "presence/status.hpp"
#include "presence/status_channel.hpp"

namespace vdh::presence {

struct PresenceOptions {
  std::string app_id;  // the Discord application id, decimal text
  // Quiet time after which the activity (or the clear) is sent again, or a connection is
  // tried again.
  std::chrono::milliseconds resend_interval{std::chrono::seconds(15)};
  std::vector<std::filesystem::path> socket_folders;  // empty = the platform's search
  std::function<std::int64_t()> wall_clock;           // seconds since the epoch; empty = system clock
};

// The activity shown for a status that started at `start` (seconds since the epoch).
Json activity_for(const Status& status, std::int64_t start);

// Runs until the sending side of `rx` is gone and nothing is queued.
void presence_loop(StatusChannel& rx, const PresenceOptions& options);

}  // namespace vdh::presence
