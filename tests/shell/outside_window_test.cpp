// The "msa" window: an outside HTTPS page (a stand-in trusted only through the settings' CA),
// without the bridge, whose blocked navigations and destruction reach the core.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "fakes/https_server.hpp"
#include "gui_support.hpp"
#include "shell_harness.hpp"

namespace vdh::shell {
EmbeddedAssets test_page_assets();
}

namespace vdh::shell::testing {
namespace {

// Reports whether the bridge object and the message channel exist by navigating to /hop with both
// in the query; in this window both should be absent.
constexpr const char* kOutsidePage = R"(<!doctype html><html><body>outside page<script>
const bridge = window.__VDH__ ? 'present' : 'absent';
const channel = (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vdh) ? 'present' : 'absent';
location.href = '/hop?bridge=' + bridge + '&channel=' + channel;
</script></body></html>)";

// Shared through shared_ptr with the window callbacks, which may run after the spec is gone; the
// mutex guards navigations because callbacks and the test thread both read it.
struct Recorder {
  std::mutex m;
  std::vector<std::string> navigations;
  std::atomic<int> destroyed{0};

  // A copy, so the caller can walk it without holding the lock.
  std::vector<std::string> seen() {
    std::lock_guard l(m);
    return navigations;
  }
  bool saw_blocked() {
    std::lock_guard l(m);
    for (const auto& n : navigations)
      if (n.find("/blocked") != std::string::npos) return true;
    return false;
  }
};

class OutsideWindow : public ::testing::Test {
 protected:
  OutsideWindow() {
    server_.server().Get("/start", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kOutsidePage, "text/html");
    });
    // A server-side redirect, as the sign-in page does it.
    server_.server().Get("/hop", [](const httplib::Request& req, httplib::Response& res) {
      std::string query;
      // Rebuilt from the parsed parameters, so /blocked carries the same values, e.g.
      // bridge=absent&channel=absent.
      for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
      res.set_redirect("/blocked?" + query);
    });
    server_.server().Get("/blocked", [](const httplib::Request&, httplib::Response& res) {
      // Only present so a load would be counted by the server; the test expects none.
      res.set_content("should never load", "text/plain");
    });
    // These settings let the window trust the local server's certificate.
    Settings s = fakes::settings_for(server_.base_url());
    s.app_identifier = unique_identifier("outside");
    harness_ = std::make_unique<ShellHarness>(s, test_page_assets());
  }

  ExternalWindowSpec spec(const std::shared_ptr<Recorder>& rec) {
    ExternalWindowSpec sp;
    sp.label = "msa";
    sp.url = server_.base_url() + "/start";
    sp.title = "Sign in with Microsoft";
    sp.width = 500;
    sp.height = 650;
    // Every URL is recorded first; returning false for one containing /blocked refuses that
    // navigation.
    sp.on_navigation = [rec](const std::string& url) {
      std::lock_guard l(rec->m);
      rec->navigations.push_back(url);
      return url.find("/blocked") == std::string::npos;
    };
    sp.on_destroyed = [rec] { ++rec->destroyed; };
    return sp;
  }

  // Opens the window from a worker thread, as the sign-in task does.
  Result<WindowId> open_from_worker(ExternalWindowSpec sp) {
    std::optional<Result<WindowId>> out;
    // The worker calls the shell while this thread pumps the main loop, where the window is
    // actually created; the thread is joined before out is read.
    std::thread t([&] { out = harness_->shell().open_external_window(std::move(sp)); });
    pump_until([&] { return out.has_value(); }, std::chrono::seconds(30));
    t.join();
    return *out;
  }

  fakes::HttpsServer server_;
  std::unique_ptr<ShellHarness> harness_;
};

TEST_F(OutsideWindow, BlockedNavigationAndDestructionReachTheCore) {
  if (!dev_overrides_enabled()) GTEST_SKIP() << "needs a dev-overrides build (stand-ins and their CA)";
  auto rec = std::make_shared<Recorder>();
  auto id = open_from_worker(spec(rec));
  ASSERT_TRUE(id) << id.error().text();

  // /start runs its script, which goes to /hop, whose server-side redirect to /blocked is refused
  // by on_navigation.
  ASSERT_TRUE(pump_until([&] { return rec->saw_blocked(); })) << "navigations seen: " << Json(rec->seen()).dump();
  std::string blocked;
  for (const auto& n : rec->seen())
    if (n.find("/blocked") != std::string::npos) blocked = n;
  EXPECT_EQ(blocked, server_.base_url() + "/blocked?bridge=absent&channel=absent");
  // The refused navigation never reaches the server, while /hop is fetched exactly once.
  EXPECT_EQ(server_.count("GET", "/blocked"), 0u) << "a blocked navigation must not be loaded";
  EXPECT_EQ(server_.count("GET", "/hop"), 1u);

  WebKitWebView* view = harness_->shell().web_view("msa");
  ASSERT_NE(view, nullptr);
  int w = 0, h = 0;
  // The default size comes from the spec's 500 x 650.
  gtk_window_get_default_size(harness_->shell().gtk_window("msa"), &w, &h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 650);

  // Lookup and a second window with the same label, both from a worker.
  std::optional<WindowId> found;
  std::thread([&] { found = harness_->shell().find_window("msa"); }).join();
  EXPECT_EQ(found, *id);
  // A second open with the same label fails while the first window exists.
  auto twice = open_from_worker(spec(std::make_shared<Recorder>()));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().text(), "a window with the label `msa` already exists");

  std::thread([&] { harness_->shell().destroy_window(*id); }).join();
  // The destruction notice arrives through the main loop, so it must be pumped.
  ASSERT_TRUE(pump_until([&] { return rec->destroyed.load() > 0; }));
  EXPECT_EQ(rec->destroyed.load(), 1);
  EXPECT_FALSE(harness_->shell().find_window("msa"));
  // Destroying it again is harmless.
  harness_->shell().destroy_window(*id);
  // Pumping briefly gives a second notice time to arrive, if one were sent.
  pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rec->destroyed.load(), 1);
  // Window "main" is untouched.
  EXPECT_TRUE(harness_->shell().find_window("main"));
}

TEST_F(OutsideWindow, ClosedByThePlayerReportsItsEnd) {
  if (!dev_overrides_enabled()) GTEST_SKIP() << "needs a dev-overrides build (stand-ins and their CA)";
  auto rec = std::make_shared<Recorder>();
  auto id = open_from_worker(spec(rec));
  ASSERT_TRUE(id) << id.error().text();
  GtkWindow* win = harness_->shell().gtk_window("msa");
  ASSERT_NE(win, nullptr);
  // Closed the way a player would close it; on_destroyed fires as for destroy_window.
  gtk_window_close(win);
  ASSERT_TRUE(pump_until([&] { return rec->destroyed.load() > 0; }));
  EXPECT_FALSE(harness_->shell().find_window("msa"));

  // The label is free again for a new sign-in.
  auto again = open_from_worker(spec(std::make_shared<Recorder>()));
  EXPECT_TRUE(again) << again.error().text();
}

}  // namespace
}  // namespace vdh::shell::testing
