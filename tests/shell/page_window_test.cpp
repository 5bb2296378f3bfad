// Window "main" with a test page served through the real app:// scheme and bridge.
#include <gtest/gtest.h>

#include <map>

#include "gui_support.hpp"
#include "shell_harness.hpp"

namespace vdh::shell {
EmbeddedAssets test_page_assets();
}

namespace vdh::shell::testing {
namespace {

// Status and MIME type of one finished load.
struct Loaded {
  guint status = 0;
  std::string mime;
};

// Records every finished load of the page's view: status and MIME type. (WebKit does not
// hand a custom scheme's headers back; the policy shows in what the page may not do.)
class ResourceLog {
 public:
  // The handlers keep a raw pointer to this log and stay connected, so the log must outlive every
  // load the view still finishes.
  explicit ResourceLog(WebKitWebView* view) {
    g_signal_connect(view, "resource-load-started", G_CALLBACK(on_started), this);
  }
  // Keyed by URI; a later load of the same URI replaces the earlier record.
  std::map<std::string, Loaded> loads;

 private:
  static void on_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
    g_signal_connect(resource, "finished", G_CALLBACK(on_finished), data);
  }
  static void on_finished(WebKitWebResource* resource, gpointer data) {
    auto* self = static_cast<ResourceLog*>(data);
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    // Resources that finish without a response are not recorded.
    if (!response) return;
    Loaded l;
    l.status = webkit_uri_response_get_status_code(response);
    if (const char* mime = webkit_uri_response_get_mime_type(response)) l.mime = mime;
    self->loads[webkit_web_resource_get_uri(resource)] = l;
  }
};

Settings page_settings() {
  Settings s = Settings::defaults();
  s.app_identifier = unique_identifier("page");
  return s;
}

TEST(PageWindow, TestPageCallsCommandsGetsEventsAndIsHeldToItsRights) {
  ShellHarness h(page_settings(), test_page_assets());
  WebKitWebView* view = h.shell().web_view("main");
  ASSERT_NE(view, nullptr);
  ResourceLog log(view);

  // The page sends its report once it has run its steps.
  ASSERT_TRUE(pump_until([&] { return h.report().has_value(); })) << "the test page never reported";
  Json report = *h.report();
  // A stage other than "done" shows in the dump where the page stopped.
  ASSERT_EQ(report["stage"], "done") << report.dump();
  const Json& r = report["results"];

  EXPECT_EQ(r["bridge"], "object");
  // Text outside ASCII, a line separator, quotes and "</script>" survive the trip both ways.
  EXPECT_EQ(r["echo"], (Json{{"ok", true}, {"value", {{"text", "ü ✓ \u2028 </script> \"\\ 😀"}, {"n", 5}}}}));
  EXPECT_EQ(r["noArgs"], (Json{{"ok", true}, {"value", Json::object()}}));
  // XDG_DATA_HOME is the private folder the test environment set, so the game folder is under it
  // and the app's identifier.
  auto game = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / h.config().identifier / "game";
  EXPECT_EQ(r["gameDir"], (Json{{"ok", true}, {"value", game.string()}}));
  EXPECT_EQ(r["slow"], (Json{{"ok", true}, {"value", {{"v", 1}}}}));
  EXPECT_EQ(r["unknown"], (Json{{"ok", false}, {"value", "Command nope not found"}}));
  EXPECT_EQ(r["argsArray"]["ok"], false);
  EXPECT_EQ(r["argsArray"]["value"],
            "invalid args for command `open`: the arguments must be a JSON object, not sequence");
  EXPECT_EQ(r["bytes"], (Json{{"ok", false},
                              {"value",
                               "invalid args `target` for command `open`: command open expected a value for key "
                               "target but the IPC call used a bytes payload"}}));
  EXPECT_EQ(r["setSize"], (Json{{"ok", false}, {"value", "plugin:window|set_size not allowed on window \"main\""}}));
  // request_user_attention resolves to null and sets the urgency hint checked next.
  EXPECT_EQ(r["attention"], (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_TRUE(gtk_window_get_urgency_hint(h.shell().gtk_window("main")));

  EXPECT_EQ(r["emit"]["ok"], true);
  // An event sent from the core reaches the page's listener with its payload.
  EXPECT_EQ(r["event"], (Json{{"event", "progress"},
                              {"payload", {{"stage", "java"}, {"done", 1}, {"total", 2}, {"downloading", true}}}}));

  // Calls without the document-start script's token (no token, a guessed one) never reach a command.
  EXPECT_FALSE(h.saw("forged"));
  // The two refusals are the page's call without a token and its call with a guessed one.
  EXPECT_EQ(h.shell().bridge().refused(), 2u);

  // The policy header is in force: no eval, no fetch to the network; a missing file is a 404.
  EXPECT_EQ(r["eval"], "blocked");
  EXPECT_EQ(r["fetch"]["ok"], false);
  EXPECT_EQ(r["missingImage"], "error");

  const std::string page = "app://main/page.js";
  ASSERT_TRUE(log.loads.count(page)) << "no load of " << page << " was seen";
  // page.js arrives with status 200 and a JavaScript MIME type, while the missing image gets 404.
  EXPECT_EQ(log.loads[page].status, 200u);
  EXPECT_EQ(log.loads[page].mime, "text/javascript");
  ASSERT_TRUE(log.loads.count("app://main/missing.png"));
  EXPECT_EQ(log.loads["app://main/missing.png"].status, 404u);

  // The picture is kept in the artefact folder after the run.
  EXPECT_TRUE(snapshot(view, artefact_dir() / "test-page.png"));
}

// WebKitGTK's media player refuses app:// addresses; the page's sound must still play.
TEST(PageWindow, PageSoundPlaysFromItsOwnOrigin) {
  ShellHarness h(page_settings(), test_page_assets(), true, "media.html");
  ASSERT_TRUE(pump_until([&] { return h.report().has_value(); })) << "the sound probe never reported";
  Json report = *h.report();
  ASSERT_EQ(report["stage"], "done") << report.dump();
  const Json& r = report["results"];
  EXPECT_EQ(r["canplaythrough"], true) << r.dump();
  EXPECT_EQ(r["readyState"], 4);
  EXPECT_EQ(r["duration"], 750);
  EXPECT_EQ(r["play"], "resolved");
  EXPECT_EQ(r["paused"], false);
  EXPECT_EQ(r["ended"], true);
  EXPECT_EQ(r["again"], "resolved");
  // Silence keeps no audio thread busy: the context runs only while a sound plays.
  EXPECT_EQ(r["afterEnd"], "suspended");
  EXPECT_EQ(r["whilePlaying"], "running");
  EXPECT_EQ(r["afterPause"], "suspended");
  EXPECT_EQ(r["missingError"], true);
  // A missing sound makes play() reject with NotSupportedError.
  EXPECT_EQ(r["missingPlay"], "rejected: NotSupportedError");
  EXPECT_EQ(r["outsideIsElement"], true);
}

TEST(PageWindow, MainWindowHasItsConfiguredSizeAndTitle) {
  ShellHarness h(page_settings(), test_page_assets());
  GtkWindow* win = h.shell().gtk_window("main");
  ASSERT_NE(win, nullptr);
  // Waits until the window is mapped, then pumps 200 ms so size and position settle.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(win)); }));
  pump_for(std::chrono::milliseconds(200));
  int w = 0, height = 0;
  gtk_window_get_size(win, &w, &height);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(height, 820);
  EXPECT_STREQ(gtk_window_get_title(win), "Vardenholt Launcher");
  EXPECT_TRUE(gtk_window_get_resizable(win));

  // Centred on the 1600 x 1000 screen (a given display may differ; then only check it is on it).
  int x = -1, y = -1;
  gtk_window_get_position(win, &x, &y);
  GdkScreen* screen = gtk_window_get_screen(win);
  GdkRectangle area{};
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_screen_get_display(screen),
                                                             gtk_widget_get_window(GTK_WIDGET(win))),
                           &area);
  // Centred means x near area.x + (area.width - 1280) / 2; on a 1600 x 1000 screen that is 160 and
  // 90 for y, within 2 pixels.
  EXPECT_NEAR(x, area.x + (area.width - 1280) / 2, 2);
  EXPECT_NEAR(y, area.y + (area.height - 820) / 2, 2);

  // Asking for less than the minimum keeps the minimum.
  gtk_window_resize(win, 640, 480);
  pump_for(std::chrono::milliseconds(300));
  gtk_window_get_size(win, &w, &height);
  // A request for 640 x 480 still leaves at least 1280 x 820.
  EXPECT_GE(w, 1280);
  EXPECT_GE(height, 820);
}

TEST(PageWindow, WindowOperationsFromAWorkerThread) {
  ShellHarness h(page_settings(), test_page_assets());
  GtkWindow* win = h.shell().gtk_window("main");
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(win)); }));

  // Runs f on a worker while this thread pumps the main loop, so a call that hands work to the
  // window thread can finish; the thread is joined before the result is read.
  auto from_worker = [&](auto f) {
    std::optional<Result<void>> out;
    std::thread t([&] { out = f(); });
    pump_until([&] { return out.has_value(); }, std::chrono::seconds(30));
    t.join();
    return *out;
  };
  EXPECT_TRUE(from_worker([&] { return h.shell().window_op("main", WindowOp::Hide); }));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(win)));
  EXPECT_TRUE(from_worker([&] { return h.shell().window_op("main", WindowOp::Show); }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(win)));
  EXPECT_TRUE(from_worker([&] { return h.shell().window_op("main", WindowOp::RequestAttentionCritical); }));
  EXPECT_TRUE(gtk_window_get_urgency_hint(win));
  EXPECT_TRUE(from_worker([&] { return h.shell().window_op("main", WindowOp::ClearAttention); }));
  EXPECT_FALSE(gtk_window_get_urgency_hint(win));
  // SetFocus is only checked to succeed.
  EXPECT_TRUE(from_worker([&] { return h.shell().window_op("main", WindowOp::SetFocus); }));

  auto missing = from_worker([&] { return h.shell().window_op("nowhere", WindowOp::Show); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "window `nowhere` not found");

  // Closing "main" ends the application: later calls fail instead of waiting forever.
  EXPECT_TRUE(from_worker([&] { return h.shell().window_op("main", WindowOp::Close); }));
  // Waits until "main" is gone before the next call.
  ASSERT_TRUE(pump_until([&] { return !h.shell().find_window("main"); }));
  auto after = from_worker([&] { return h.shell().window_op("main", WindowOp::Show); });
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().text(), "the application is shutting down");
}

TEST(PageWindow, FolderPickerRunsOnTheWindowThreadForAWorker) {
  ShellHarness h(page_settings(), test_page_assets());
  fakes::TempDir chosen("vdh-pick");
  // Called on the window thread it fails at once rather than waiting on itself.
  EXPECT_FALSE(h.shell().pick_folder()) << "the window thread must not wait on itself";

  // The worker opens the picker; this thread finds the visible file chooser among the toplevels,
  // sets the chosen folder, pumps 200 ms so the chooser takes it, then answers with response.
  auto pick = [&](gint response) {
    std::optional<Result<std::optional<std::filesystem::path>>> out;
    std::thread t([&] { out = h.shell().pick_folder(); });
    GtkWidget* dialog = nullptr;
    pump_until([&] {
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) dialog = GTK_WIDGET(l->data);
      g_list_free(all);
      return dialog != nullptr;
    }, std::chrono::seconds(30));
    if (dialog) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), chosen.path().c_str());
      pump_for(std::chrono::milliseconds(200));
      gtk_dialog_response(GTK_DIALOG(dialog), response);
    }
    pump_until([&] { return out.has_value(); }, std::chrono::seconds(30));
    t.join();
    return out;
  };

  auto accepted = pick(GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(accepted.has_value());
  ASSERT_TRUE(*accepted) << accepted->error().text();
  ASSERT_TRUE(accepted->value().has_value());
  // Three dereferences reach the path through the Result and the optional; canonical forms are
  // compared so links in the temp path do not matter.
  EXPECT_EQ(std::filesystem::canonical(***accepted), std::filesystem::canonical(chosen.path()));

  auto cancelled = pick(GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(cancelled.has_value());
  ASSERT_TRUE(*cancelled);
  // Cancelling is a success that holds no folder.
  EXPECT_FALSE(cancelled->value().has_value());
}

}  // namespace
}  // namespace vdh::shell::testing
