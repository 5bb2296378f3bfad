#pragma once
// The unbounded first-in-first-out channel from set_presence to the presence thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "presence/status.hpp"

namespace vdh::presence {

class StatusChannel {
 public:
  enum class Wait { Value, TimedOut, Closed };

  // Never blocks; a value sent after close() is dropped.
  void send(std::optional<Status> value);
  // The sending side is gone; the receiver still takes what is queued.
  void close();

  // Takes the next value, waiting until `deadline` (nullopt = no time limit). Closed
  // only when the sender is gone and nothing is left.
  Wait receive(std::optional<std::chrono::steady_clock::time_point> deadline, std::optional<Status>& out);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::optional<Status>> queue_;
  bool closed_ = false;
};

}  // namespace vdh::presence
