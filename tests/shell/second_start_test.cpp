// The real program: a second start opens nothing, ends at once, and the first instance's
// window "main" gets the focus; start-up failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fakes/test_support.hpp"
#include "gui_support.hpp"
#include "platform/process.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vdh::shell::testing {
namespace {

using namespace std::chrono_literals;

struct Display_ {
  explicit Display_(const std::string& name) : d(XOpenDisplay(name.c_str())) {}
  Display* d;
  ~Display_() {
    if (d) XCloseDisplay(d);
  }
};

// Client windows with this title, anywhere in the tree (a window manager reparents them
// into frames); `viewable_only` leaves out unmapped (minimised) ones.
void windows_named(Display* d, ::Window parent, const std::string& title, bool viewable_only,
                   std::vector<::Window>& out) {
  ::Window root_return, parent_return;
  ::Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, parent, &root_return, &parent_return, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    char* name = nullptr;
    bool match = XFetchName(d, children[i], &name) && name && title == name;
    if (name) XFree(name);
    XWindowAttributes a;
    if (match && (!viewable_only || (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)))
      out.push_back(children[i]);
    else if (!match)
      windows_named(d, children[i], title, viewable_only, out);
  }
  if (children) XFree(children);
}

std::vector<::Window> top_windows_named(Display* d, const std::string& title, bool viewable_only = true) {
  std::vector<::Window> out;
  windows_named(d, DefaultRootWindow(d), title, viewable_only, out);
  return out;
}

// Whether the input focus is on `w` or inside it.
bool focus_in(Display* d, ::Window w) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  ::Window root = DefaultRootWindow(d);
  while (focus != 0 && focus != PointerRoot && focus != root) {
    if (focus == w) return true;
    ::Window root_return, parent;
    ::Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, focus, &root_return, &parent, &children, &n)) return false;
    if (children) XFree(children);
    focus = parent;
  }
  return false;
}

// The ICCCM state the window manager gives a client: NormalState, IconicState or WithdrawnState.
long wm_state(Display* d, ::Window w) {
  Atom wm_state = XInternAtom(d, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long state = WithdrawnState;
  if (XGetWindowProperty(d, w, wm_state, 0, 2, False, wm_state, &type, &format, &n, &after, &data) == Success &&
      data && n >= 1)
    state = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return state;
}

// _NET_WM_ICON: the (width, height) of each image it holds, and the image of `size` px.
std::vector<std::pair<long, long>> icon_sizes(Display* d, ::Window w, int size, std::vector<unsigned long>& image) {
  Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::pair<long, long>> sizes;
  if (XGetWindowProperty(d, w, icon, 0, 1 << 22, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
      data) {
    auto* v = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i + 2 <= n;) {
      long width = static_cast<long>(v[i]), height = static_cast<long>(v[i + 1]);
      sizes.emplace_back(width, height);
      if (width == size && height == size) image.assign(v + i + 2, v + i + 2 + width * height);
      i += 2 + static_cast<unsigned long>(width * height);
    }
  }
  if (data) XFree(data);
  return sizes;
}

// Asks the window manager to close a window, as its close button does.
void close_through_window_manager(Display* d, ::Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;  // from a pager or the user
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

template <class F>
bool wait_for(F pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The real program under a window manager: a second start only focuses the first window
// (never restores a minimised one), the windows carry the program's icon, and closing
// "main" ends the program with exit code 0.
TEST(SecondStart, FocusesButNeverRestoresTheFirstWindow) {
  if (!dev_overrides_enabled()) GTEST_SKIP() << "needs a dev-overrides build (stand-ins and their CA)";
  fakes::TempDir home("vdh-second-start");
  fakes::write_file(home / "endpoints.json",
                    Json{{"app_identifier", unique_identifier("second-start")}}.dump());
  std::vector<std::pair<std::string, std::string>> env = {
      {"VDH_ENDPOINTS", (home / "endpoints.json").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
  };
  const std::string title = "Vardenholt Launcher";

  // A display of its own: windows of tests running beside this one must not take the focus.
  std::string display = start_private_xvfb();
  start_window_manager(display);
  env.emplace_back("DISPLAY", display);
  Display_ x(display);
  ASSERT_NE(x.d, nullptr);
  platform::ProcessSpec first{VDH_LAUNCHER_EXE};
  first.env = env;
  first.stderr_file = home / "first.log";
  first.die_with_launcher = true;
  auto running = platform::Process::spawn(first);
  ASSERT_TRUE(running) << running.error().text();
  struct Kill {
    platform::Process& p;
    bool ended = false;
    ~Kill() {
      if (ended) return;
      p.kill();
      (void)p.wait();
    }
  } kill_first{**running};

  ASSERT_TRUE(wait_for([&] { return top_windows_named(x.d, title).size() == 1; }, 30s))
      << fakes::read_file(home / "first.log");
  ::Window launcher = top_windows_named(x.d, title).front();
  ASSERT_TRUE(wait_for([&] { return wm_state(x.d, launcher) == NormalState; }, 10s));

  // The program's own icon, at every size a desktop asks for, in the emblem's colours.
  std::vector<unsigned long> image;
  auto sizes = icon_sizes(x.d, launcher, 16, image);
  for (long s : {16, 24, 32, 48, 64, 128, 256})
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), std::pair<long, long>{s, s}), sizes.end()) << s << " px";
  ASSERT_EQ(image.size(), 256u);
  EXPECT_EQ(image[0] >> 24, 0u) << "the corner is transparent";
  EXPECT_EQ(image[1 * 16 + 2] & 0xffffffu, 0x0b0a0fu) << "dark outline";
  EXPECT_EQ(image[2 * 16 + 2] & 0xffffffu, 0xfbeb3cu) << "gold rim inside it";

  auto second_start = [&](const char* what) {
    SCOPED_TRACE(what);
    platform::ProcessSpec second{VDH_LAUNCHER_EXE};
    second.args = {"--some-argument", "ignored"};
    second.env = env;
    second.cwd = home.path();
    second.stderr_file = home / "second.log";
    auto start = std::chrono::steady_clock::now();
    auto again = platform::Process::spawn(second);
    ASSERT_TRUE(again) << again.error().text();
    auto status = (*again)->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0) << fakes::read_file(home / "second.log");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  };

  // Another window takes the focus first.
  ::Window other = XCreateSimpleWindow(x.d, DefaultRootWindow(x.d), 0, 0, 200, 100, 0, 0, 0);
  XStoreName(x.d, other, "someone else");
  XMapRaised(x.d, other);
  XSync(x.d, False);
  ASSERT_TRUE(wait_for([&] {
    XWindowAttributes a;
    XGetWindowAttributes(x.d, other, &a);
    return a.map_state == IsViewable;
  }, 5s));
  XSetInputFocus(x.d, other, RevertToParent, CurrentTime);
  XSync(x.d, False);
  ASSERT_TRUE(focus_in(x.d, other));

  second_start("window shown");
  EXPECT_TRUE(wait_for([&] { return focus_in(x.d, launcher); }, 10s)) << "the first window did not get the focus";
  EXPECT_EQ(top_windows_named(x.d, title).size(), 1u) << "a second window opened";

  // Minimised, it stays minimised.
  XIconifyWindow(x.d, launcher, DefaultScreen(x.d));
  XSync(x.d, False);
  ASSERT_TRUE(wait_for([&] { return wm_state(x.d, launcher) == IconicState; }, 10s));
  XSetInputFocus(x.d, other, RevertToParent, CurrentTime);
  XSync(x.d, False);
  second_start("window minimised");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(wm_state(x.d, launcher), IconicState) << "the second start restored the minimised window";
  EXPECT_TRUE(top_windows_named(x.d, title).empty());
  EXPECT_EQ(top_windows_named(x.d, title, false).size(), 1u);

  auto still = (*running)->try_wait();
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->has_value()) << "the first instance ended";

  // Closing "main" through the window manager ends the program, with exit code 0.
  XMapWindow(x.d, launcher);  // restore first: openbox closes only what it shows
  XSync(x.d, False);
  ASSERT_TRUE(wait_for([&] { return wm_state(x.d, launcher) == NormalState; }, 10s));
  close_through_window_manager(x.d, launcher);
  auto ended = (*running)->wait();
  kill_first.ended = true;
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->code, 0) << fakes::read_file(home / "first.log");
  XDestroyWindow(x.d, other);
  XSync(x.d, False);
}

TEST(SecondStart, StartUpFailuresEndWith101BeforeAnyWindow) {
  if (!dev_overrides_enabled()) GTEST_SKIP() << "needs a dev-overrides build (stand-ins and their CA)";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    const char* message;
  };
  fakes::TempDir home("vdh-start-failure");
  fakes::write_file(home / "endpoints.json", Json{{"app_identifier", unique_identifier("no-display")}}.dump());
  const Case cases[] = {
      {"overrides that cannot be read", {{"VDH_ENDPOINTS", (home / "missing.json").string()}},
       "reading the settings failed"},
      {"no display", {{"VDH_ENDPOINTS", (home / "endpoints.json").string()}, {"DISPLAY", ":987"}},
       "running the application failed"},
  };
  for (const auto& c : cases) {
    platform::ProcessSpec spec{VDH_LAUNCHER_EXE};
    spec.env = c.env;
    spec.env.emplace_back("XDG_DATA_HOME", (home / "data").string());
    spec.stderr_file = home / "err.log";
    std::filesystem::remove(home / "err.log");
    auto p = platform::Process::spawn(spec);
    ASSERT_TRUE(p) << p.error().text();
    auto status = (*p)->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 101) << c.what;
    std::string err = fakes::read_file(home / "err.log");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
}

}  // namespace
}  // namespace vdh::shell::testing
