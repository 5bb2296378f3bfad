#pragma once
// An AppHandle for tests: records events and window operations, scripts the folder picker,
// and simulates outside windows (navigate, close) without a window system.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "context/app_handle.hpp"

namespace vdh::fakes {

struct RecordedEvent {
  std::string name;
  Json payload;
};

class FakeAppHandle : public AppHandle {
 public:
  explicit FakeAppHandle(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  Result<void> emit(std::string_view event, const Json& payload) override;
  Result<std::filesystem::path> app_data_dir() override;
  Result<std::optional<std::filesystem::path>> pick_folder() override;
  void restart() override;
  void exit() override;
  Result<void> window_op(std::string_view label, WindowOp op) override;
  Result<WindowId> open_external_window(ExternalWindowSpec spec) override;
  std::optional<WindowId> find_window(std::string_view label) override;
  void destroy_window(WindowId id) override;

  // Scripting.
  void script_pick(std::optional<std::filesystem::path> choice);   // one answer per pick_folder call
  void fail_app_data_dir(std::optional<std::string> error) { std::lock_guard l(m_); data_error_ = std::move(error); }
  void fail_emit(bool fail) { std::lock_guard l(m_); fail_emit_ = fail; }
  void fail_open_window(std::optional<std::string> error) { std::lock_guard l(m_); open_error_ = std::move(error); }
  // Called when an outside window opens (e.g. to navigate it from the test).
  void on_window_opened(std::function<void(WindowId, const ExternalWindowSpec&)> f) { std::lock_guard l(m_); opened_hook_ = std::move(f); }

  // Simulated outside window: asks its filter about a navigation; true = allowed.
  bool navigate(WindowId id, const std::string& url);
  // The player closes the window.
  void user_close(WindowId id);

  // Inspection.
  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(const std::string& name) const;
  // Waits until an event with this name has been emitted `count` times.
  bool wait_for_event(const std::string& name, std::size_t count = 1,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  int restarts() const { std::lock_guard l(m_); return restarts_; }
  int exits() const { std::lock_guard l(m_); return exits_; }
  std::vector<std::pair<std::string, WindowOp>> window_ops() const { std::lock_guard l(m_); return ops_; }
  std::optional<ExternalWindowSpec> window_spec(WindowId id) const;
  // Waits for an outside window with this label to be open.
  std::optional<WindowId> wait_for_window(const std::string& label,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  int pick_calls() const { std::lock_guard l(m_); return pick_calls_; }

 private:
  void destroyed(WindowId id);
  std::filesystem::path data_dir_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  std::deque<std::optional<std::filesystem::path>> picks_;
  std::optional<std::string> data_error_;
  std::optional<std::string> open_error_;
  bool fail_emit_ = false;
  int restarts_ = 0;
  int exits_ = 0;
  int pick_calls_ = 0;
  std::vector<std::pair<std::string, WindowOp>> ops_;
  std::map<WindowId, ExternalWindowSpec> windows_;
  WindowId next_id_ = 1;
  std::function<void(WindowId, const ExternalWindowSpec&)> opened_hook_;
};

}  // namespace vdh::fakes
