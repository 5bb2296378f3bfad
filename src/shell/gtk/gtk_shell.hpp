#pragma once
// AppHandle on GTK 3 + WebKitGTK 4.1: window "main" with the embedded page and the bridge,
// outside windows without it, the app:// scheme, events, window operations, the folder
// picker, restart. Every AppHandle call may come from any thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_config.hpp"
#include "assets.hpp"
#include "bridge.hpp"
#include "context/app_handle.hpp"
#include "context/settings.hpp"

namespace vdh::shell {

class GtkShell final : public AppHandle {
 public:
  // On the window thread, after gtk_init. argv is kept for restart().
  GtkShell(std::shared_ptr<const Settings> settings, std::vector<std::string> argv = {});
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Before start(): the handler of the page's commands (Dispatcher::dispatch).
  void set_command_handler(CommandHandler handler);
  // Before start(): lets a WebDriver session drive the windows (development builds only).
  void allow_automation() { automation_ = true; }
  // Window thread: takes the configuration, serves its assets and opens its windows.
  Result<void> start(AppConfig config);
  // Runs the event loop until window "main" is gone or quit() is called.
  void run();
  void quit();
  // Window thread: gives window "main" the focus when it exists (a second start).
  void focus_main();

  Bridge& bridge() { return *bridge_; }
  const AppConfig& config() const { return config_; }
  // Window thread: the widgets of a window, nullptr when there is none with that label.
  GtkWindow* gtk_window(std::string_view label);
  WebKitWebView* web_view(std::string_view label);

  // Runs f on the window thread: at once when called there, else queued.
  void post(std::function<void()> f);
  bool on_window_thread() const { return std::this_thread::get_id() == window_thread_; }

  // AppHandle
  Result<void> emit(std::string_view event, const Json& payload) override;
  Result<std::filesystem::path> app_data_dir() override;
  Result<std::optional<std::filesystem::path>> pick_folder() override;
  void restart() override;
  void exit() override;
  Result<void> window_op(std::string_view label, WindowOp op) override;
  Result<WindowId> open_external_window(ExternalWindowSpec spec) override;
  std::optional<WindowId> find_window(std::string_view label) override;
  void destroy_window(WindowId id) override;

  struct Window;

 private:
  template <class T>
  Result<T> call_on_window_thread(std::function<Result<T>()> f);
  // Queues f for the window thread's next idle moment, even when called there.
  void queue(std::function<void()> f);

  Result<WindowId> open_page_window(const WindowConfig& config);
  Result<WindowId> open_outside_window(ExternalWindowSpec spec);
  Window* find_locked(WindowId id);
  Window* find_label_locked(std::string_view label);
  WindowId add_window(std::unique_ptr<Window> w);
  Result<void> page_window_op(std::string_view label, std::string_view op, const Json& args);
  void focus(Window& w);
  void set_icons();

  static void on_destroy(GtkWidget* widget, gpointer data);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer data);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer data);
  static void on_view_close(WebKitWebView* view, gpointer data);
  WebKitWebView* new_view(WebKitUserContentManager* ucm, WebKitWebsitePolicies* policies);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static gboolean on_tls_error(WebKitWebView* view, gchar* uri, GTlsCertificate* cert, GTlsCertificateFlags errors,
                               gpointer data);
  static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data);

  std::shared_ptr<const Settings> settings_;
  std::vector<std::string> argv_;
  // The program's file as it was at start: a restart runs what is there now (a new
  // version after an update), not the running image.
  std::string executable_;
  std::thread::id window_thread_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::atomic<bool> closing_{false};
  AppConfig config_;
  std::unique_ptr<AssetTable> assets_;
  std::unique_ptr<Bridge> bridge_;
  CommandHandler handler_;
  GMainLoop* loop_ = nullptr;
  GList* icons_ = nullptr;  // of GdkPixbuf
  bool automation_ = false;
  bool main_handed_out_ = false;  // to the automation session

  std::mutex m_;
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  WindowId next_id_ = 1;
};

}  // namespace vdh::shell
