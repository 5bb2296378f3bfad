#pragma once
// Shared by the window tests: a display (a private Xvfb when none is given), GTK, private
// XDG folders, pumping the main loop, page scripts and snapshots.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fakes/test_support.hpp"

namespace vdh::shell::testing {

// Starts an Xvfb that ends with this process; its display name (":93").
std::string start_private_xvfb();

// Starts a window manager (openbox) on `display` and waits until it manages the screen; it
// ends with this process.
void start_window_manager(const std::string& display);

// For tests whose behaviour needs a window manager: a private Xvfb with one, made GTK's
// default display and DISPLAY for the web processes started after this call.
std::string use_display_with_window_manager();

// The folder that holds this run's XDG_DATA_HOME and friends.
const std::filesystem::path& private_home();

// Iterates the default main context until pred() holds or the time is up.
bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(60));
void pump_for(std::chrono::milliseconds duration);

// Evaluates a script in the page and returns its value as text (nullopt on failure).
std::optional<std::string> eval_text(WebKitWebView* view, const std::string& script,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Writes a PNG of the visible part of the page; true on success.
bool snapshot(WebKitWebView* view, const std::filesystem::path& png);

// Where screenshots are kept after the run.
std::filesystem::path artefact_dir();

// A test-only app identifier, so parallel runs never share a single-instance socket.
std::string unique_identifier(const std::string& what);

}  // namespace vdh::shell::testing
