// The real program: a second start opens nothing, ends at once, and the first instance's
// window "main" gets the focus.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/test_support.hpp"
#include "gui_support.hpp"
#include "platform/process.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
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

std::vector<::Window> top_windows_named(Display* d, const std::string& title) {
  std::vector<::Window> out;
  ::Window root_return, parent;
  ::Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (title == name) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) out.push_back(children[i]);
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return out;
}

// The top-level window that holds the input focus (the focus may sit on a child).
::Window focused_top(Display* d) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  ::Window root = DefaultRootWindow(d);
  while (focus != 0 && focus != PointerRoot && focus != root) {
    ::Window root_return, parent;
    ::Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, focus, &root_return, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return focus;
    focus = parent;
  }
  return 0;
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

TEST(SecondStart, ExitsAtOnceAndFocusesTheFirstWindow) {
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
    ~Kill() {
      p.kill();
      (void)p.wait();
    }
  } kill_first{**running};

  ASSERT_TRUE(wait_for([&] { return top_windows_named(x.d, title).size() == 1; }, 30s))
      << fakes::read_file(home / "first.log");
  ::Window launcher = top_windows_named(x.d, title).front();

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
  ASSERT_EQ(focused_top(x.d), other);

  platform::ProcessSpec second{VDH_LAUNCHER_EXE};
  second.args = {"--some-argument", "ignored"};
  second.env = env;
  second.cwd = home.path();
  second.stderr_file = home / "second.log";
  auto start = std::chrono::steady_clock::now();
  auto again = platform::Process::spawn(second);
  ASSERT_TRUE(again) << again.error().text();
  auto status = (*again)->wait();
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0) << fakes::read_file(home / "second.log");
  EXPECT_LT(took, 10s);

  EXPECT_TRUE(wait_for([&] { return focused_top(x.d) == launcher; }, 10s)) << "the first window did not get the focus";
  EXPECT_EQ(top_windows_named(x.d, title).size(), 1u) << "a second window opened";
  auto still = (*running)->try_wait();
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->has_value()) << "the first instance ended";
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
