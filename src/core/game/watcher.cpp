#include "game/watcher.hpp"

#include <atomic>
#include <chrono>

#include "game/ranked_mode.hpp"
#include "platform/fd_wait.hpp"

namespace vdh::game {

namespace {

enum class Outcome { Ended, Stopped, WaitFailed };

// One thread waits on both the child's exit handle and the stop signal.
Outcome wait_for_end_or_stop(StopSignal& stop, platform::Process& child) {
  std::shared_ptr<platform::WakeFd> wake;
  if (auto w = platform::WakeFd::create()) wake = std::move(*w);
  auto notified = std::make_shared<std::atomic<bool>>(false);
  auto id = stop.begin_wait([wake, notified] {
    notified->store(true);
    if (wake) wake->wake();
  });
  platform::Waitable exit_fd = child.exit_handle();
  // Without a pollable exit handle or wake-up, look again now and then.
  auto timeout = exit_fd != platform::kNoWaitable && wake ? std::chrono::milliseconds(-1) : std::chrono::milliseconds(100);
  Outcome outcome;
  for (;;) {
    auto ready = platform::wait_readable({exit_fd, wake ? wake->handle() : platform::kNoWaitable}, timeout);
    if (!ready) {
      outcome = Outcome::WaitFailed;
      break;
    }
    bool ended = false;
    if (exit_fd != platform::kNoWaitable) {
      ended = (*ready)[0];
    } else {
      auto status = child.try_wait();
      ended = !status || status->has_value();
    }
    if (ended) {
      outcome = Outcome::Ended;
      break;
    }
    if (notified->load()) {
      outcome = Outcome::Stopped;
      break;
    }
  }
  stop.end_wait(id);
  return outcome;
}

}  // namespace

void watch_game(AppHandle& app, StopSignal& stop, std::atomic<bool>& running, std::shared_ptr<platform::Process> child,
                std::filesystem::path game) {
  Json payload = nullptr;
  switch (wait_for_end_or_stop(stop, *child)) {
    case Outcome::Ended:
    case Outcome::WaitFailed: {
      // After a failed poll the game is still waited for, so the folder is never restored
      // under a running game.
      auto status = child->wait();
      if (status && status->code) payload = *status->code;
      break;
    }
    case Outcome::Stopped:
      child->kill();
      (void)child->wait();
      break;
  }
  (void)leave_ranked_mode(game);
  stop.release(running);
  (void)app.emit("game-exit", payload);
}

}  // namespace vdh::game
