#pragma once
// Launcher: the one application state shared by every command and task.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "context/settings.hpp"
#include "net/http_client.hpp"
#include "net/json.hpp"
#include "platform/credential_store.hpp"

namespace vdh {

struct Session {
  std::string token;         // the service's session token
  std::string access_token;  // Minecraft services token
  std::string uuid;          // profile id
  std::string name;          // profile name
};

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

struct Launcher {
  Launcher(std::shared_ptr<const Settings> s, std::shared_ptr<net::Client> c)
      : settings(std::move(s)), client(std::move(c)) {}

  std::shared_ptr<const Settings> settings;
  std::shared_ptr<net::Client> client;
  Guarded<std::optional<Session>> session;
  FifoMutex install_lock;
  Guarded<std::optional<Json>> last_install;
  StopSignal stop;
  std::atomic<bool> running{false};
  // Where the refresh token is kept; null means platform::system_credential_store().
  std::shared_ptr<platform::CredentialStore> credentials;
};

}  // namespace vdh
