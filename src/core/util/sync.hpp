#pragma once
// Small blocking primitives for state shared between tasks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vdh {

// A lock with one holder that hands itself over in arrival order.
class FifoMutex {
 public:
  void lock();
  void unlock();
  bool try_lock();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// One-permit notification: notify_one wakes a waiter or leaves one pending permit;
// notify_waiters wakes only those waiting now and stores nothing.
class StopSignal {
 public:
  void notify_one();
  void notify_waiters();
  // Blocks until notified; consumes a pending permit at once.
  void wait();
  // As wait(), but gives up after the time-out; true when notified.
  bool wait_for(std::chrono::milliseconds timeout);
  // Drops a pending permit, if any.
  void discard_pending();
  bool pending() const;

  // A wait for a waiter that also waits on something else: instead of waking a blocked
  // thread, a signal calls `wake` (under the signal's lock, so it must not block). A pending
  // permit is taken at once and `wake` runs before begin_wait returns.
  std::uint64_t begin_wait(std::function<void()> wake);
  // Ends that wait; true when it was notified.
  bool end_wait(std::uint64_t id);

  // notify_one while `flag` is set; the check and the signal are one step against release().
  void notify_one_if(const std::atomic<bool>& flag);
  // Clears `flag` and drops a pending permit in one step, so that a stop meant for one game
  // cannot reach the next.
  void release(std::atomic<bool>& flag);

 private:
  struct Listener {
    std::uint64_t id;
    std::function<void()> wake;
    bool notified = false;
  };
  void notify_one_locked();
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool permit_ = false;
  std::uint64_t generation_ = 0;  // bumped by notify_waiters
  int waiting_ = 0;
  std::vector<Listener> listeners_;
  std::uint64_t next_listener_ = 1;
};

template <class T>
class Guarded {
 public:
  template <class F>
  auto with(F&& f) {
    std::lock_guard lock(m_);
    return f(value_);
  }

 private:
  std::mutex m_;
  T value_{};
};

}  // namespace vdh
