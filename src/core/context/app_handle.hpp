#pragma once
// The core's only road to the window system. The shell implements it on GTK; tests use
// FakeAppHandle. Every call may come from any thread; the implementation marshals onto
// the window thread itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh {

enum class WindowOp {
  Hide,
  Show,
  SetFocus,
  RequestAttentionCritical,
  ClearAttention,
  Close,
};

using WindowId = std::uint64_t;

// A window on an outside address (the Microsoft sign-in window). It never sees the bridge.
struct ExternalWindowSpec {
  std::string label;  // "msa"
  std::string url;
  std::string title;
  int width = 0;   // inner size, logical pixels
  int height = 0;
  // Called before every navigation of the window; false blocks it.
  std::function<bool(const std::string& url)> on_navigation;
  // Called once when the window is gone, however it went.
  std::function<void()> on_destroyed;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Emits an event with a JSON payload to every window's page.
  virtual Result<void> emit(std::string_view event, const Json& payload) = 0;

  // The application data folder: the user's data folder joined with the identifier.
  virtual Result<std::filesystem::path> app_data_dir() = 0;

  // Shows the folder picker and waits for the choice; nullopt when cancelled.
  // Call only from a task, never from the window thread.
  virtual Result<std::optional<std::filesystem::path>> pick_folder() = 0;

  // Restarts the program; the running process ends.
  virtual void restart() = 0;

  // Ends the program without a restart (an update's installer, started, takes over).
  virtual void exit() = 0;

  // A window operation on the window with this label.
  virtual Result<void> window_op(std::string_view label, WindowOp op) = 0;

  // Builds a window on an outside address and returns its identity.
  virtual Result<WindowId> open_external_window(ExternalWindowSpec spec) = 0;

  // The identity of the window with this label, if one exists.
  virtual std::optional<WindowId> find_window(std::string_view label) = 0;

  // Asks for the window with this identity to be destroyed; no effect when it is gone.
  // Does not wait.
  virtual void destroy_window(WindowId id) = 0;
};

}  // namespace vdh
