/*
 * A mutex-guarded deque of optional Status values with a condition variable. send appends a value
 * and wakes one receiver, and close sets a flag and wakes all receivers. receive blocks until a
 * value is queued or the channel is closed, optionally only up to a deadline. Values queued before
 * close are still delivered.
 */
#include "presence/status_channel.hpp"

namespace vdh::presence {

void StatusChannel::send(std::optional<Status> value) {
  {
    std::lock_guard lock(m_);
    if (closed_) return;
    queue_.push_back(std::move(value));
  }
  // Notifies after the lock is released, so the woken receiver does not immediately block on m_.
  cv_.notify_one();
}

void StatusChannel::close() {
  {
    std::lock_guard lock(m_);
    closed_ = true;
  }
  cv_.notify_all();
}

StatusChannel::Wait StatusChannel::receive(std::optional<std::chrono::steady_clock::time_point> deadline,
                                           std::optional<Status>& out) {
  std::unique_lock lock(m_);
  auto ready = [this] { return !queue_.empty() || closed_; };
  if (deadline) {
    // With a predicate, wait_until returns false only if nothing is ready even at the deadline.
    if (!cv_.wait_until(lock, *deadline, ready)) return Wait::TimedOut;
  } else {
    cv_.wait(lock, ready);
  }
  // The queue is checked before the flag, so a closed channel drains its remaining values before
  // reporting Closed.
  if (queue_.empty()) return Wait::Closed;
  out = std::move(queue_.front());
  queue_.pop_front();
  return Wait::Value;
}

}  // namespace vdh::presence
