// The real page in WebKitGTK on a first start (empty data folders): the terms dialog is drawn,
// without a page error, both in a window of this process and in the launcher program itself,
// whose screen is kept as terms-launcher.png beside the other window artefacts.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "fakes/test_support.hpp"
#include "gui_support.hpp"
#include "platform/process.hpp"
#include "shell_harness.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vdh::shell {
EmbeddedAssets web_assets();
}

namespace vdh::shell::testing {
namespace {

using namespace std::chrono_literals;

// Records what goes wrong in the page from the first line of its document on.
constexpr const char* kErrorTrap = R"js(
  window.__pageErrors = [];
  addEventListener('error', (e) => __pageErrors.push('error: ' + (e.message || (e.target && (e.target.src || e.target.href)))), true);
  addEventListener('unhandledrejection', (e) => __pageErrors.push('rejection: ' + String(e.reason)));
  document.addEventListener('securitypolicyviolation', (e) => __pageErrors.push('policy: ' + e.violatedDirective + ' ' + e.blockedURI));
  const consoleError = console.error.bind(console);
  console.error = (...a) => { __pageErrors.push('console: ' + a.map(String).join(' ')); consoleError(...a); };
)js";

// Drawn: the dialog is there, fonts and pictures have loaded and its entrance has finished.
constexpr const char* kTermsDrawn = R"js(
  (() => {
    const t = document.querySelector('[data-test=terms-screen]');
    if (!t || document.fonts.status !== 'loaded') return 'no';
    const imgs = [...document.images];
    const settled = document.getAnimations().every((a) => a.playState !== 'running' || a.effect.getTiming().iterations === Infinity);
    return settled && imgs.every((i) => i.complete && i.naturalWidth > 0) ? 'yes' : 'no';
  })()
)js";

// The boot screen's pictures (the title and the backdrop behind it) have loaded.
constexpr const char* kPicturesDrawn = R"js(
  (() => {
    const title = document.querySelector('.boot-title');
    const backdrop = document.querySelector('.backdrop');
    if (!title || !backdrop || !title.complete || title.naturalWidth !== 1906) return 'no';
    const bg = getComputedStyle(backdrop, '::before').backgroundImage;
    return bg.includes('/assets/hero-cavern.webp') ? 'yes' : 'no';
  })()
)js";

TEST(TermsWindow, FirstStartDrawsTheTermsThenTheBootScreenWithoutAPageError) {
  Settings s = Settings::defaults();
  s.app_identifier = unique_identifier("terms-window");
  s.service_base = "https://127.0.0.1:9";  // nothing listens: the boot screen stops failed
  ShellHarness h(s, web_assets());
  WebKitWebView* view = h.shell().web_view("main");
  ASSERT_NE(view, nullptr);

  WebKitUserScript* trap = webkit_user_script_new(kErrorTrap, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), trap);
  webkit_user_script_unref(trap);
  webkit_web_view_reload(view);

  bool drawn = pump_until([&] { return eval_text(view, kTermsDrawn) == "yes"; });
  auto errors = eval_text(view, "JSON.stringify(window.__pageErrors || null)");
  ASSERT_TRUE(drawn) << "page errors: " << errors.value_or("?");
  EXPECT_EQ(errors, "[]");
  EXPECT_EQ(eval_text(view, "String(localStorage.getItem('vdh.termsAccepted'))"), "null");
  EXPECT_EQ(eval_text(view, "getComputedStyle(document.querySelector('.dialog')).opacity"), "1");
  // No snapshots here: WebKit's own snapshot drops filtered pictures and paints the fixed
  // overlay over its dialog; the launcher test below captures the screen instead.
  pump_for(300ms);
  EXPECT_EQ(eval_text(view, "JSON.stringify(window.__pageErrors)"), "[]");

  // I ACCEPT: the boot screen with its backdrop and title picture, stopped on the failed boot.
  eval_text(view, "document.querySelector('[data-test=terms-accept]').click(), 'ok'");
  bool failed = pump_until([&] {
    return eval_text(view, "String(!!document.querySelector('[data-test=boot-retry]'))") == "true" &&
           eval_text(view, kPicturesDrawn) == "yes";
  });
  ASSERT_TRUE(failed) << "page errors: " << eval_text(view, "JSON.stringify(window.__pageErrors)").value_or("?");
  EXPECT_EQ(eval_text(view, "String(localStorage.getItem('vdh.termsAccepted'))"), "1");
  pump_for(300ms);
  EXPECT_EQ(eval_text(view, "JSON.stringify(window.__pageErrors)"), "[]");
}

// Where a colour (within a small tolerance) shows in a PNG of the screen.
struct ColourArea {
  long pixels = -1;  // -1: the file could not be read
  int x = 0, y = 0;  // the centre of the lowest band of rows with at least 100 such pixels
};

ColourArea find_colour(const std::filesystem::path& png, guint8 r, guint8 g, guint8 b) {
  ColourArea area;
  GError* error = nullptr;
  GdkPixbuf* pix = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!pix) {
    g_clear_error(&error);
    return area;
  }
  area.pixels = 0;
  int channels = gdk_pixbuf_get_n_channels(pix), stride = gdk_pixbuf_get_rowstride(pix);
  const guint8* data = gdk_pixbuf_read_pixels(pix);
  int band_end = -1, band_start = -1;
  long band_x = 0, band_n = 0;
  for (int y = gdk_pixbuf_get_height(pix) - 1; y >= 0; --y) {
    long row_n = 0, row_x = 0;
    for (int x = 0; x < gdk_pixbuf_get_width(pix); ++x) {
      const guint8* p = data + y * stride + x * channels;
      if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2) {
        ++row_n;
        row_x += x;
      }
    }
    area.pixels += row_n;
    bool wide = row_n >= 100;
    if (wide && (band_end < 0 || band_start == y + 1)) {
      if (band_end < 0) band_end = y;
      band_start = y;
      band_x += row_x;
      band_n += row_n;
    }
  }
  if (band_n > 0) {
    area.x = static_cast<int>(band_x / band_n);
    area.y = (band_start + band_end) / 2;
  }
  g_object_unref(pix);
  return area;
}

// Bright warm pixels (gold, yellow, orange): most of them are the title picture's.
long warm_pixels(const std::filesystem::path& png) {
  GError* error = nullptr;
  GdkPixbuf* pix = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!pix) {
    g_clear_error(&error);
    return -1;
  }
  long n = 0;
  int channels = gdk_pixbuf_get_n_channels(pix), stride = gdk_pixbuf_get_rowstride(pix);
  const guint8* data = gdk_pixbuf_read_pixels(pix);
  for (int y = 0; y < gdk_pixbuf_get_height(pix); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(pix); ++x) {
      const guint8* p = data + y * stride + x * channels;
      if (p[0] >= 200 && p[1] >= 120 && p[2] <= 90) ++n;
    }
  g_object_unref(pix);
  return n;
}

void click(const std::string& display, int x, int y) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return;
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(50ms);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

TEST(TermsWindow, TheLauncherShowsTheTermsOnAFirstStartAndBootsAfterIAccept) {
  if (!dev_overrides_enabled()) GTEST_SKIP() << "needs a dev-overrides build (its own identifier)";
  fakes::TempDir home("vdh-terms-start");
  // Nothing listens on the service's address: the boot stops failed, with no outside request.
  fakes::write_file(home / "endpoints.json", Json{{"app_identifier", unique_identifier("terms-start")},
                                                  {"service_base", "https://127.0.0.1:9"}}.dump());
  std::string display = start_private_xvfb();
  platform::ProcessSpec spec{VDH_LAUNCHER_EXE};
  spec.env = {
      {"DISPLAY", display},
      {"HOME", home.path().string()},
      {"VDH_ENDPOINTS", (home / "endpoints.json").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
  };
  spec.stderr_file = home / "launcher.log";
  spec.die_with_launcher = true;
  auto running = platform::Process::spawn(spec);
  ASSERT_TRUE(running) << running.error().text();
  struct Kill {
    platform::Process& p;
    ~Kill() {
      p.kill();
      (void)p.wait();
    }
  } kill{**running};

  auto shot = artefact_dir() / "terms-launcher.png";
  std::filesystem::create_directories(shot.parent_path());
  auto capture = [&](const std::filesystem::path& png) {
    std::string grab = "DISPLAY=" + display + " import -window root '" + png.string() + "' 2>/dev/null";
    return std::system(grab.c_str()) == 0;
  };
  // Captures the screen until pred holds for the picture (or the time is up).
  auto capture_until = [&](const std::filesystem::path& png, auto pred) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto ended = (*running)->try_wait();
      if (!ended || ended->has_value()) return false;
      if (capture(png) && pred()) return true;
      std::this_thread::sleep_for(250ms);
    }
    return false;
  };

  // The dialog's surface (#1d1a20) covers most of a 500 px wide dialog once it is drawn.
  ASSERT_TRUE(capture_until(shot, [&] { return find_colour(shot, 0x1d, 0x1a, 0x20).pixels > 60'000; }))
      << "the terms dialog was not drawn; log: " << fakes::read_file(home / "launcher.log");
  std::this_thread::sleep_for(500ms);  // the fonts swap in
  ASSERT_TRUE(capture(shot));

  // I ACCEPT is the dialog's one gold (#f19a0f) button; then the boot screen stops on the
  // unreachable service with its red detail line (#ff6a4d).
  ColourArea accept = find_colour(shot, 0xf1, 0x9a, 0x0f);
  ASSERT_GT(accept.pixels, 2'000);
  click(display, accept.x, accept.y);
  auto boot = artefact_dir() / "boot-launcher.png";
  EXPECT_TRUE(capture_until(boot, [&] {
    return find_colour(boot, 0x1d, 0x1a, 0x20).pixels < 1'000 && find_colour(boot, 0xff, 0x6a, 0x4d).pixels > 300;
  })) << "no failed boot screen after I ACCEPT; log: " << fakes::read_file(home / "launcher.log");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(capture(boot));
  // The RETRY button alone has some 4,500; the 620 px title adds about 15,000.
  EXPECT_GT(warm_pixels(boot), 12'000) << "the title picture is not drawn";
  std::string log = fakes::read_file(home / "launcher.log");
  EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << log;
}

}  // namespace
}  // namespace vdh::shell::testing
