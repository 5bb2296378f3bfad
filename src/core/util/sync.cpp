/*
 * Blocking primitives, each keeping all its state under one mutex. FifoMutex is a ticket lock:
 * lock draws next_ticket_ and waits until serving_ reaches it, and unlock advances serving_ and
 * wakes every waiter so that only the due ticket proceeds. StopSignal keeps at most one stored
 * permit: a signal goes first to an unnotified listener from begin_wait, or else becomes the
 * permit that a blocked or later wait consumes. notify_waiters instead advances generation_, which
 * releases only the threads blocked at that moment.
 */
#include "util/sync.hpp"

namespace vdh {

void FifoMutex::lock() {
  std::unique_lock lock(m_);
  std::uint64_t ticket = next_ticket_++;
  cv_.wait(lock, [&] { return serving_ == ticket; });
}

bool FifoMutex::try_lock() {
  std::lock_guard lock(m_);
  // The lock is free only when serving_ equals next_ticket_, meaning no holder and no queue;
  // taking that ticket makes the caller the holder at once.
  if (serving_ != next_ticket_) return false;
  ++next_ticket_;
  return true;
}

void FifoMutex::unlock() {
  {
    std::lock_guard lock(m_);
    ++serving_;
  }
  cv_.notify_all();
}

void StopSignal::notify_one() {
  std::lock_guard lock(m_);
  notify_one_locked();
}

void StopSignal::notify_one_locked() {
  for (auto& l : listeners_) {
    if (!l.notified) {
      l.notified = true;
      l.wake();
      return;
    }
  }
  if (waiting_ > 0) {
    // Wake exactly one waiter: leave the permit for it to take.
    permit_ = true;
    cv_.notify_one();
  } else {
    permit_ = true;  // stored; a second signal stores nothing more
  }
}

void StopSignal::notify_waiters() {
  std::lock_guard lock(m_);
  for (auto& l : listeners_) {
    if (!l.notified) {
      l.notified = true;
      l.wake();
    }
  }
  if (waiting_ == 0) return;
  ++generation_;
  cv_.notify_all();
}

std::uint64_t StopSignal::begin_wait(std::function<void()> wake) {
  std::lock_guard lock(m_);
  Listener l{next_listener_++, std::move(wake)};
  // A stored permit is taken by the new listener at once, so its wake runs before the listener is
  // even added to the list.
  if (permit_) {
    permit_ = false;
    l.notified = true;
    l.wake();
  }
  listeners_.push_back(std::move(l));
  return listeners_.back().id;
}

bool StopSignal::end_wait(std::uint64_t id) {
  std::lock_guard lock(m_);
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->id == id) {
      bool notified = it->notified;
      listeners_.erase(it);
      return notified;
    }
  }
  return false;
}

void StopSignal::notify_one_if(const std::atomic<bool>& flag) {
  std::lock_guard lock(m_);
  if (flag.load()) notify_one_locked();
}

void StopSignal::release(std::atomic<bool>& flag) {
  std::lock_guard lock(m_);
  flag.store(false);
  permit_ = false;
}

void StopSignal::wait() {
  std::unique_lock lock(m_);
  if (permit_) {
    permit_ = false;
    return;
  }
  auto gen = generation_;
  ++waiting_;
  cv_.wait(lock, [&] { return permit_ || generation_ != gen; });
  --waiting_;
  // A wake by notify_waiters leaves any stored permit for a later wait, while a wake by permit
  // consumes it.
  if (generation_ == gen) permit_ = false;
}

bool StopSignal::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  if (permit_) {
    permit_ = false;
    return true;
  }
  auto gen = generation_;
  ++waiting_;
  bool woke = cv_.wait_for(lock, timeout, [&] { return permit_ || generation_ != gen; });
  --waiting_;
  if (woke && generation_ == gen) permit_ = false;
  return woke;
}

void StopSignal::discard_pending() {
  std::lock_guard lock(m_);
  permit_ = false;
}

bool StopSignal::pending() const {
  std::lock_guard lock(m_);
  return permit_;
}

}  // namespace vdh
