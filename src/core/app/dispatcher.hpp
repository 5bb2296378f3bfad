#pragma once
// The one handler of the page's commands.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "context/app_handle.hpp"
#include "context/launcher.hpp"
#include "context/task_pool.hpp"
#include "net/json.hpp"
#include "presence/presence.hpp"

namespace vdh {

// Delivers exactly one answer; later calls are ignored.
class Reply {
 public:
  using Resolve = std::function<void(const Json&)>;
  using Reject = std::function<void(const std::string&)>;
  Reply(Resolve resolve, Reject reject);
  void resolve(const Json& value) const;
  void reject(const std::string& text) const;
  bool answered() const { return state_->done.load(); }

 private:
  struct State {
    std::atomic<bool> done{false};
    Resolve resolve;
    Reject reject;
  };
  std::shared_ptr<State> state_;
};

class Dispatcher {
 public:
  Dispatcher(Launcher& st, presence::Presence& presence, AppHandle& app, TaskPool& pool = TaskPool::shared())
      : st_(st), presence_(presence), app_(app), pool_(pool) {}

  // True when the name is a command; it is then answered through reply, now (window-thread
  // commands) or from a worker (task commands). False leaves reply untouched.
  bool dispatch(std::string_view command, const Json& args, Reply reply);

  static bool is_command(std::string_view command);
  static bool runs_on_window_thread(std::string_view command);

 private:
  void run_window_command(std::string_view command, const Json& args, const Reply& reply);
  void run_task_command(const std::string& command, const Json& args, const Reply& reply);

  Launcher& st_;
  presence::Presence& presence_;
  AppHandle& app_;
  TaskPool& pool_;
};

}  // namespace vdh
