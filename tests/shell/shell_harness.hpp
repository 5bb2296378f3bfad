/*
 * Builds a GtkShell whose command handler first records each command name, then answers from the
 * answers set with answer(), then the built-in test commands, and otherwise passes the command on
 * to the Dispatcher. The constructor creates the launcher, shell and dispatcher before it installs
 * the handler and starts the shell, so a command that arrives during start already finds a
 * dispatcher. The recorded commands, the last report and the set answers are shared between shell
 * callbacks and pool workers, and one mutex m_ guards all three.
 */
#pragma once
// A GtkShell wired as start-up wires it (a real Launcher and Dispatcher), plus test commands:
// "echo", "slow_echo" (answered from a worker), "emit_progress" (an event from a worker),
// "report" (the test page's results) and any set with answer().
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.hpp"
#include "app_config.hpp"
#include "context/launcher.hpp"
#include "context/task_pool.hpp"
#include "fakes/test_support.hpp"
#include "gtk/gtk_shell.hpp"
#include "presence/presence.hpp"

namespace vdh::shell::testing {

// Presence that ignores every status it is sent, so a Dispatcher can be built without a real one.
class NoPresence final : public presence::Presence {
 public:
  void send_status(std::optional<presence::Status>) override {}
};

class ShellHarness {
 public:
  // `page`: the asset that window "main" opens instead of index.html.
  ShellHarness(Settings settings, EmbeddedAssets assets, bool with_windows = true, std::string page = {}) {
    // The shell gets a shared immutable copy, while the launcher and the app context are built
    // from the by-value settings.
    auto shared = std::make_shared<const Settings>(settings);
    launcher_ = fakes::make_launcher(settings);
    shell_ = std::make_unique<GtkShell>(shared);
    dispatcher_ = std::make_unique<Dispatcher>(*launcher_, presence_, *shell_, pool_);
    shell_->set_command_handler([this](std::string_view c, const Json& args, Reply reply) { return handle(c, args, reply); });
    config_ = build_app_context(settings, assets);
    if (!with_windows) config_.windows.clear();
    // Only the first window's page is replaced, so a non-empty page needs with_windows left true.
    if (!page.empty()) config_.windows.front().page = page;
    auto started = shell_->start(config_);
    if (!started) throw std::runtime_error(started.error().text());
  }

  // Quits the shell and drains the pool first, then drops dispatcher_ before shell_, the reverse
  // of the order they were created in.
  ~ShellHarness() {
    shell_->quit();
    pool_.drain();
    dispatcher_.reset();
    shell_.reset();
  }

  GtkShell& shell() { return *shell_; }
  Launcher& launcher() { return *launcher_; }
  Dispatcher& dispatcher() { return *dispatcher_; }
  TaskPool& pool() { return pool_; }
  const AppConfig& config() const { return config_; }

  // A test-only command that answers `value`.
  void answer(const std::string& command, Json value) {
    std::lock_guard l(m_);
    answers_[command] = std::move(value);
  }

  std::optional<Json> report() {
    std::lock_guard l(m_);
    return report_;
  }
  std::vector<std::string> commands() {
    std::lock_guard l(m_);
    return commands_;
  }
  bool saw(const std::string& command) {
    std::lock_guard l(m_);
    for (const auto& c : commands_)
      if (c == command) return true;
    return false;
  }

 private:
  // Every command name is recorded before any answer, so saw() also finds commands that fall
  // through to the Dispatcher; a set answer overrides even echo and the other test commands.
  bool handle(std::string_view c, const Json& args, Reply reply) {
    {
      std::lock_guard l(m_);
      commands_.emplace_back(c);
    }
    {
      std::lock_guard l(m_);
      auto it = answers_.find(std::string(c));
      if (it != answers_.end()) {
        reply.resolve(it->second);
        return true;
      }
    }
    if (c == "echo") {
      reply.resolve(args);
      return true;
    }
    if (c == "slow_echo") {
      pool_.spawn([args, reply] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reply.resolve(args);
        // The extra resolve lets a test check that the page receives only the first answer of a
        // Reply.
        reply.resolve("a second answer that must not arrive");
      });
      return true;
    }
    if (c == "emit_progress") {
      pool_.spawn([this, reply] {
        auto r = shell_->emit("progress", Json{{"stage", "java"}, {"done", 1}, {"total", 2}, {"downloading", true}});
        if (r)
          reply.resolve(nullptr);
        else
          reply.reject(r.error().text());
      });
      return true;
    }
    if (c == "report") {
      std::lock_guard l(m_);
      report_ = args;
      reply.resolve(nullptr);
      return true;
    }
    // Returns whatever the Dispatcher reports for a command that none of the branches above took.
    return dispatcher_->dispatch(c, args, std::move(reply));
  }

  std::unique_ptr<Launcher> launcher_;
  NoPresence presence_;
  TaskPool pool_;
  std::unique_ptr<GtkShell> shell_;
  std::unique_ptr<Dispatcher> dispatcher_;
  AppConfig config_;
  std::mutex m_;
  std::vector<std::string> commands_;
  std::optional<Json> report_;
  std::map<std::string, Json> answers_;
};

}  // namespace vdh::shell::testing
