/*
 * Sets up the GUI tests once, before any test runs, through a global gtest environment. It uses
 * the display in DISPLAY or starts a private Xvfb, creates private XDG folders and initialises
 * GTK. The helpers drive the GLib default main context by polling: pump_until iterates it until a
 * predicate holds. eval_text and snapshot start WebKit async calls and pump until their callbacks
 * set a flag in heap state. A second part starts openbox on a display and waits for its check
 * property, for tests that need a window manager.
 */
#include "gui_support.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace vdh::shell::testing {

// Xvfb chooses a free display number and writes it, ended by a newline, to the descriptor given
// with -displayfd; the parent reads it from the pipe.
std::string start_private_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    // Ends with this process, after GTK has let go of the display.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The child keeps only the write end.
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // Reached only if execlp fails; 127 ends the child without it returning into the test code.
    _exit(127);
  }
  // With its own write end closed, the parent's read sees end-of-file if the child dies without
  // writing, instead of blocking forever.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // Covers both a failed fork and a child that wrote nothing.
  if (pid < 0 || number.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
  return ":" + number;
}

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // A given non-empty DISPLAY is reused; only an unset or empty one starts Xvfb.
    if (!display || !*display) setenv("DISPLAY", start_private_xvfb().c_str(), 1);
    home_ = std::make_unique<fakes::TempDir>("vdh-shell-gui");
    for (const char* dir : {"data", "cache", "config", "runtime"})
      std::filesystem::create_directories(home_->path() / dir);
    // The runtime folder is restricted to its owner, as XDG_RUNTIME_DIR must be.
    std::filesystem::permissions(home_->path() / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (home_->path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_->path() / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_->path() / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_->path() / "runtime").c_str(), 1);
    // GTK is initialised last, after DISPLAY and the XDG variables are in place.
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  }
  static std::unique_ptr<fakes::TempDir> home_;
};

std::unique_ptr<fakes::TempDir> GuiEnvironment::home_;

// gtest takes ownership of the environment and calls its SetUp once before all tests.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

// Valid only after the environment's SetUp has run.
const std::filesystem::path& private_home() { return GuiEnvironment::home_->path(); }

// pred is checked before each iteration, so a pred that holds returns true even past the deadline;
// a non-blocking iteration that dispatched nothing is followed by a 2 ms sleep, so the loop does
// not spin.
bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

void pump_for(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  // The extra second makes sure the loop ends by the time predicate, not by pump_until's own
  // deadline.
  pump_until([&] { return std::chrono::steady_clock::now() > deadline; }, duration + std::chrono::seconds(1));
}

std::optional<std::string> eval_text(WebKitWebView* view, const std::string& script,
                                     std::chrono::milliseconds timeout) {
  struct State {
    bool done = false;
    std::optional<std::string> value;
  };
  // Allocated on the heap because the callback can run after this function returns.
  auto* state = new State;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        // The error is not fetched; a failed evaluation leaves value empty and yields nullopt.
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (v) {
          gchar* text = jsc_value_to_string(v);
          if (text) s->value = text;
          g_free(text);
          g_object_unref(v);
        }
        s->done = true;
      },
      state);
  bool finished = pump_until([&] { return state->done; }, timeout);
  // Copied before the state may be deleted.
  std::optional<std::string> out = state->value;
  if (finished) delete state;  // else the callback may still come and needs the state
  return out;
}

bool snapshot(WebKitWebView* view, const std::filesystem::path& png) {
  struct State {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  };
  auto* state = new State;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        s->done = true;
      },
      state);
  if (!pump_until([&] { return state->done; }, std::chrono::seconds(60))) return false;  // state stays for the callback
  bool ok = false;
  if (state->surface) {
    // The parent folder is created first so writing the PNG cannot fail for a missing folder.
    std::filesystem::create_directories(png.parent_path());
    ok = cairo_surface_write_to_png(state->surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(state->surface);
  }
  delete state;
  return ok;
}

// VDH_BINARY_DIR is supplied at build time.
std::filesystem::path artefact_dir() { return std::filesystem::path(VDH_BINARY_DIR) / "tests" / "shell" / "artefacts"; }

std::string unique_identifier(const std::string& what) {
  // The process id keeps identifiers of parallel runs apart.
  return "net.vardenholt.test." + what + "." + std::to_string(getpid());
}

}  // namespace vdh::shell::testing

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vdh::shell::testing {

namespace {

// A running manager puts one window id in _NET_SUPPORTING_WM_CHECK on the root window; reading one
// item of type WINDOW tells whether it is there yet.
bool window_manager_running(Display* d) {
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                                  &data) == Success &&
               n == 1;
  // Xlib allocates data even for a property of the wrong type, so it is freed whenever set.
  if (data) XFree(data);
  return found;
}

}  // namespace

void start_window_manager(const std::string& display) {
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setenv("DISPLAY", display.c_str(), 1);
    // --sm-disable keeps openbox from contacting a session manager.
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  Display* d = XOpenDisplay(display.c_str());
  if (!d) throw std::runtime_error("cannot open " + display);
  bool up = false;
  // Polls up to 500 times at 20 ms, about 10 seconds, before giving up.
  for (int i = 0; i < 500 && !up; ++i) {
    up = window_manager_running(d);
    if (!up) usleep(20 * 1000);
  }
  XCloseDisplay(d);
  if (!up) throw std::runtime_error("openbox did not start (is it installed?)");
}

// Order matters: the window manager must be up first, DISPLAY is set for web processes started
// later, and GTK, already initialised on another display, is switched to the new one as default.
std::string use_display_with_window_manager() {
  std::string display = start_private_xvfb();
  start_window_manager(display);
  setenv("DISPLAY", display.c_str(), 1);
  GdkDisplay* gdk = gdk_display_open(display.c_str());
  if (!gdk) throw std::runtime_error("GTK cannot open " + display);
  gdk_display_manager_set_default_display(gdk_display_manager_get(), gdk);
  return display;
}

}  // namespace vdh::shell::testing
