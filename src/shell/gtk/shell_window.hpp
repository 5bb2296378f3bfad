#pragma once
// What the files that make up GtkShell share: its record of a window.
#include <functional>
#include <string>

#include "gtk/gtk_shell.hpp"

namespace vdh::shell {

struct GtkShell::Window {
  GtkShell* shell = nullptr;
  WindowId id = 0;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool page = false;  // shows the embedded page and carries the bridge
  std::function<bool(const std::string&)> on_navigation;
  std::function<void()> on_destroyed;
};

inline Error closing_error() { return Error::framework("the application is shutting down"); }

}  // namespace vdh::shell
