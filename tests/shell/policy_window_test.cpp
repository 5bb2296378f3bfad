// The page's policy and rights in a real window "main" under a window manager, with a probe
// page and stand-ins that would answer every request: what the policy blocks never reaches
// them, what it allows does; the eight granted window operations work through the bridge
// and another is refused; the page cannot leave its origin or open windows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/https_server.hpp"
#include "gui_support.hpp"
#include "shell_harness.hpp"

namespace vdh::shell {
EmbeddedAssets test_page_assets();
}

namespace vdh::shell::testing {
namespace {

using namespace std::chrono_literals;

// Plain HTTP on loopback, counting what reaches it.
class HttpServer {
 public:
  HttpServer() {
    // One catch-all route, so any request to this server is recorded, whatever its path.
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      // The handler runs on the server thread while the test reads the count from the main thread,
      // hence the mutex.
      paths_.push_back(req.path);
      res.set_content("", "text/plain");
    });
    // Port 0 lets the system pick a free port on loopback, so tests running side by side do not
    // clash.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The wait below keeps a request made right after construction from finding the server not yet
    // listening.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~HttpServer() {
    // stop() must come first: it ends listen_after_bind(), without which join() would block for
    // ever.
    server_.stop();
    thread_.join();
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::size_t requests() {
    std::lock_guard l(m_);
    return paths_.size();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex m_;
  std::vector<std::string> paths_;
};

// The same image is served as /pic.png and sent inline as a data URL, so each allowed picture load
// has a real PNG to decode.
std::string png_bytes() { return fakes::read_file(std::filesystem::path(VDH_BINARY_DIR) / "src/shell/icons/16x16.png"); }

class PolicyWindow : public ::testing::Test {
 protected:
  PolicyWindow() {
    use_display_with_window_manager();
    std::string png = png_bytes();
    // Every path gets the same handler, which picks its body by path; the string literal pointers
    // outlive the server.
    for (const char* path : {"/outside.js", "/pic.png", "/connect", "/socket", "/popup", "/away"}) {
      https_.server().Get(path, [png, path](const httplib::Request&, httplib::Response& res) {
        if (std::string_view(path) == "/pic.png")
          res.set_content(png, "image/png");
        else if (std::string_view(path) == "/outside.js")
          res.set_content("window.outsideRan = true;", "text/javascript");
        else
          res.set_content("<html><body>outside</body></html>", "text/html");
        // Sent on every answer, so a fetch reported as blocked was stopped by the policy and not
        // by a cross-origin check.
        res.set_header("Access-Control-Allow-Origin", "*");
      });
    }
    // The page would load from the stand-in if the policy let it: WebKit trusts its CA here.
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_file(fakes::TestCa::get().cert_file.c_str(), &error);
    // The error text is used when GLib set one; otherwise a fixed message.
    if (!cert) throw std::runtime_error(error ? error->message : "no certificate");
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), cert, "127.0.0.1");
    g_object_unref(cert);

    Settings s = Settings::defaults();
    // A unique identifier keeps this test's data apart from other tests'.
    s.app_identifier = unique_identifier("policy");
    h_ = std::make_unique<ShellHarness>(s, test_page_assets(), true, "policy.html");
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
    h_->answer("targets", Json{{"https", https_.base_url()}, {"http", http_.base_url()},
                               {"data", std::string("data:image/png;base64,") + b64}});
    // g_base64_encode allocates; the text was already copied into the JSON string above.
    g_free(b64);
    view_ = h_->shell().web_view("main");
    win_ = h_->shell().gtk_window("main");
  }

  // One window operation called by the page through the bridge: "ok" or the refusal.
  std::string op(const std::string& name, const Json& args = Json::object()) {
    // The trailing 'called' is the script's value only if window.op ran without throwing; its
    // answer arrives later in window.lastOp.
    std::string call = "window.op(" + json_for_script(Json(name)) + "," + json_for_script(args) + "); 'called'";
    if (eval_text(view_, call) != "called") return "not called";
    std::optional<std::string> state;
    // Polls window.lastOp until it leaves "pending"; after the ten-second timeout the last value
    // read is returned, possibly "pending" itself.
    pump_until([&] {
      state = eval_text(view_, "window.lastOp");
      return state && *state != "pending";
    }, 10s);
    return state.value_or("no answer");
  }

  // The window manager changes these flags asynchronously, so checks go through wait_state.
  GdkWindowState state() { return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(win_))); }
  bool wait_state(GdkWindowState flag, bool on) {
    // Example: wait_state(GDK_WINDOW_STATE_MAXIMIZED, false) succeeds as soon as the maximised bit
    // reads as clear.
    return pump_until([&] { return ((state() & flag) != 0) == on; }, 10s);
  }

  fakes::HttpsServer https_;
  HttpServer http_;
  std::unique_ptr<ShellHarness> h_;
  WebKitWebView* view_ = nullptr;
  GtkWindow* win_ = nullptr;
};

TEST_F(PolicyWindow, BlocksWhatThePolicyForbidsAndLoadsTheRest) {
  // The probe reports once, after all its checks; "stage" equal to "done" means none was cut
  // short.
  ASSERT_TRUE(pump_until([&] { return h_->report().has_value(); })) << "the policy probe never reported";
  Json report = *h_->report();
  ASSERT_EQ(report["stage"], "done") << report.dump();
  const Json& r = report["results"];
  struct Case {
    const char* what;
    const char* expected;
  };
  const Case cases[] = {
      {"inline", "blocked"},        {"dynamicInline", "blocked"}, {"outsideScript", "blocked"},
      {"ownScript", "loaded"},      {"httpPicture", "blocked"},   {"httpsPicture", "loaded"},
      {"dataPicture", "loaded"},    {"fetch", "blocked"},         {"ws", "blocked"},
      {"popup", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(r[c.what], c.expected) << c.what;

  // What was blocked never reached the stand-ins; the allowed picture did.
  EXPECT_EQ(https_.count("GET", "/outside.js"), 0u);
  EXPECT_EQ(https_.count("GET", "/connect"), 0u);
  EXPECT_EQ(https_.count("GET", "/socket"), 0u);
  EXPECT_EQ(https_.count("GET", "/popup"), 0u);
  // At least once, since the picture may be requested more than once.
  EXPECT_GE(https_.count("GET", "/pic.png"), 1u);
  // Zero means the plain HTTP picture was stopped before any request left the page.
  EXPECT_EQ(http_.requests(), 0u);
  // Only /outside.js sets outsideRan, so "false" shows that the script never ran.
  EXPECT_EQ(eval_text(view_, "String(!!window.outsideRan)"), "false");

  // Navigation away from the page's origin does nothing.
  std::string away = "location.href = " + json_for_script(Json(https_.base_url() + "/away")) + "; 'set'";
  EXPECT_EQ(eval_text(view_, away), "set");
  // A navigation that does not happen sends no signal, so a fixed wait is all the test can do.
  pump_for(1500ms);
  EXPECT_EQ(eval_text(view_, "location.href"), "app://main/policy.html");
  EXPECT_EQ(https_.count("GET", "/away"), 0u);
  GList* toplevels = gtk_window_list_toplevels();
  std::size_t shown = 0;
  for (GList* l = toplevels; l; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) ++shown;
  // The list is freed, but not the windows in it.
  g_list_free(toplevels);
  EXPECT_EQ(shown, 1u) << "window.open or the navigation opened a window";
}

TEST_F(PolicyWindow, GrantedWindowOperationsWorkAndOthersAreRefused) {
  ASSERT_TRUE(pump_until([&] { return h_->report().has_value(); })) << "the policy probe never reported";
  // Operations on the window's state need the window mapped and handled by the window manager.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(win_)) && !(state() & GDK_WINDOW_STATE_WITHDRAWN); }));

  // The refusal names both the operation and the window label.
  EXPECT_EQ(op("set_size", {{"width", 10}, {"height", 10}}),
            "refused: plugin:window|set_size not allowed on window \"main\"");
  EXPECT_EQ(op("set_position", {{"x", 0}, {"y", 0}}),
            "refused: plugin:window|set_position not allowed on window \"main\"");

  EXPECT_EQ(op("hide"), "ok");
  // Hiding is checked at once; showing waits for the map, which goes through the window manager.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(win_)));
  EXPECT_EQ(op("show"), "ok");
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(win_)); }));

  EXPECT_EQ(op("request_user_attention", {{"value", "critical"}}), "ok");
  EXPECT_TRUE(gtk_window_get_urgency_hint(win_));
  // A null value clears the urgency hint that "critical" set.
  EXPECT_EQ(op("request_user_attention", {{"value", nullptr}}), "ok");
  EXPECT_FALSE(gtk_window_get_urgency_hint(win_));

  EXPECT_EQ(op("toggle_maximize"), "ok");
  EXPECT_TRUE(wait_state(GDK_WINDOW_STATE_MAXIMIZED, true)) << "not maximised";
  EXPECT_EQ(op("toggle_maximize"), "ok");
  EXPECT_TRUE(wait_state(GDK_WINDOW_STATE_MAXIMIZED, false)) << "still maximised";

  // set_focus brings the focus back from another window.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(other), "someone else");
  gtk_widget_show_all(other);
  gtk_window_present(GTK_WINDOW(other));
  // The other window must hold the focus before set_focus, or the check below would prove nothing.
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(other)); }, 10s));
  EXPECT_EQ(op("set_focus"), "ok");
  EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(win_); }, 10s)) << "main did not get the focus";

  // Minimised, set_focus leaves it minimised.
  EXPECT_EQ(op("minimize"), "ok");
  ASSERT_TRUE(wait_state(GDK_WINDOW_STATE_ICONIFIED, true)) << "not minimised";
  EXPECT_EQ(op("set_focus"), "ok");
  // Again a fixed wait, because a window that is left minimised sends no event.
  pump_for(1500ms);
  EXPECT_TRUE(state() & GDK_WINDOW_STATE_ICONIFIED) << "set_focus restored the minimised window";
  // The window is restored before the other one is destroyed, so dragging and closing start from a
  // normal state.
  gtk_window_deiconify(win_);
  ASSERT_TRUE(wait_state(GDK_WINDOW_STATE_ICONIFIED, false));
  gtk_widget_destroy(other);

  EXPECT_EQ(op("start_dragging"), "ok");

  // close ends the application: the window goes and the loop is told to stop.
  EXPECT_EQ(eval_text(view_, "window.op('close', {}); 'called'"), "called");
  EXPECT_TRUE(pump_until([&] { return !h_->shell().find_window("main"); }, 10s));
}

}  // namespace
}  // namespace vdh::shell::testing
