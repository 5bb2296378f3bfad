/*
 * Hosts the app's GTK and WebKit windows on one window thread and keeps them in windows_, keyed by
 * WindowId and guarded by m_. start() builds the asset table, the Bridge, the icons and the app
 * scheme, then opens each configured page window; run() spins the main loop until quit(), which
 * destroying "main" triggers. Page windows get the bridge script, and their messages go to
 * Bridge::on_message with an eval closure that finds the window again by id. Other threads reach
 * the window thread through post/queue (idle sources on the default context), and
 * call_on_window_thread and pick_folder wait on futures while polling closing_.
 */
#include "gtk/gtk_shell.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>

#include <fmt/format.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "gtk/rendering.hpp"
#include "gtk/scheme.hpp"
#include "gtk/shell_window.hpp"
#include "platform/paths.hpp"

namespace vdh::shell {

namespace {

using namespace std::chrono_literals;

// Fire-and-forget: the length is passed explicitly, and with no callback the script's result and
// any error are discarded.
void evaluate(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// The kernel adds " (deleted)" to the link once the running binary has been unlinked or replaced.
// Stripping it gives the path where an updated launcher now lives. Returns empty on error, and
// restart() then uses /proc/self/exe.
std::string own_executable() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

// Dev-overrides builds: the stand-ins' player heads are signed by the extra CA, which WebKit's
// store does not know and which it asks about only for a page, never for a picture. The
// heads' certificate is fetched once, verified against that CA for its host by GIO, and then
// allowed for that host alone; every other certificate is checked as always.
void allow_stand_in_pictures(const Settings& s) {
  if (!dev_overrides_enabled() || s.extra_ca_file.empty()) return;
  // Only an https avatar service with a host goes further; a URI that does not parse ends the
  // setup silently.
  GUri* uri = g_uri_parse(s.avatar_service.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return;
  bool https = g_strcmp0(g_uri_get_scheme(uri), "https") == 0;
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  // The value is -1 when the URI names no port, and 443 is used below in that case.
  int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  if (!https || host.empty()) return;
  GTlsDatabase* cas = g_tls_file_database_new(s.extra_ca_file.c_str(), nullptr);
  if (!cas) return;

  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_tls(client, TRUE);
  g_socket_client_set_timeout(client, 10);
  // The closure takes over the database reference and drops it when the handler is disconnected.
  // At handshake the connection's database is swapped, so the heads' certificate is verified
  // against the extra CA rather than the default store.
  g_signal_connect_data(
      client, "event",
      G_CALLBACK(+[](GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection, gpointer db) {
        if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING)
          g_tls_connection_set_database(G_TLS_CONNECTION(connection), G_TLS_DATABASE(db));
      }),
      cas, +[](gpointer db, GClosure*) { g_object_unref(db); }, GConnectFlags{});
  // Passed through the async call on the heap; the callback adopts it into a unique_ptr, so it is
  // freed on both the failure and the success path.
  auto* wanted = new std::string(host);
  // IPv6 literals contain ':' and are bracketed, so host "::1" with no port becomes "[::1]:443".
  // The formatted address always carries a port, so the second 443 is never consulted.
  g_socket_client_connect_to_host_async(
      client, fmt::format("{}:{}", host.find(':') == std::string::npos ? host : "[" + host + "]", port > 0 ? port : 443).c_str(),
      443, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> trusted(static_cast<std::string*>(data));
        GError* error = nullptr;
        GSocketConnection* c = g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, &error);
        if (!c) {
          std::fprintf(stderr, "vdh-launcher: the heads' address %s is not trusted: %s\n", trusted->c_str(), error->message);
          g_error_free(error);
          return;
        }
        // With TLS enabled, the client hands back a TCP wrapper around the TLS connection; its
        // base stream is the TLS connection that holds the peer certificate.
        GIOStream* tls = g_tcp_wrapper_connection_get_base_io_stream(G_TCP_WRAPPER_CONNECTION(c));
        if (GTlsCertificate* peer = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(tls)))
          webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), peer, trusted->c_str());
        g_object_unref(c);
      },
      wanted);
  // Our reference to the client is dropped as soon as the connect has been started.
  g_object_unref(client);
}

}  // namespace

// The constructing thread is recorded as window_thread_, which the on_window_thread checks in post
// and call_on_window_thread compare against.
GtkShell::GtkShell(std::shared_ptr<const Settings> settings, std::vector<std::string> argv)
    : settings_(std::move(settings)),
      argv_(std::move(argv)),
      executable_(own_executable()),
      window_thread_(std::this_thread::get_id()) {}

GtkShell::~GtkShell() {
  // closing_ is set first so that callers waiting in call_on_window_thread or pick_folder stop
  // waiting and get closing_error.
  closing_ = true;
  alive_.reset();  // queued jobs of this shell become no-ops
  std::vector<GtkWidget*> widgets;
  {
    std::lock_guard l(m_);
    // Widgets are collected under m_ and destroyed after it is released, because each destroy runs
    // on_destroy, which locks m_ and erases from windows_.
    for (auto& [id, w] : windows_) widgets.push_back(w->window);
  }
  for (GtkWidget* widget : widgets) gtk_widget_destroy(widget);
  stop_serving_app_scheme(assets_.get());
  if (loop_) g_main_loop_unref(loop_);
  if (icons_) g_list_free_full(icons_, g_object_unref);
}

void GtkShell::set_command_handler(CommandHandler handler) {
  // Kept here as well, so that a handler set before start() reaches the Bridge created there and
  // one set later replaces the Bridge's handler.
  handler_ = std::move(handler);
  if (bridge_) bridge_->set_command_handler(handler_);
}

// Order matters: the Bridge must exist before windows open, because open_page_window reads its
// init script. Icons are set before windows so each new window gets the list. The scheme is served
// and the automation hook connected before the first page loads. The first window that fails ends
// start() with its error, and windows opened before it stay open.
Result<void> GtkShell::start(AppConfig config) {
  config_ = std::move(config);
  assets_ = std::make_unique<AssetTable>(config_.assets);
  // The Bridge's Post is this shell's post(), so work the Bridge hands off runs on the window
  // thread.
  bridge_ = std::make_unique<Bridge>(config_.rights, [this](std::function<void()> f) { post(std::move(f)); });
  bridge_->set_command_handler(handler_);
  bridge_->set_window_op_handler(
      [this](std::string_view label, std::string_view op, const Json& args) { return page_window_op(label, op, args); });
  bridge_->set_asset_reader([this](std::string_view path) { return assets_->read(path); });
  bridge_->set_page_settings(config_.page_settings);
  set_icons();
  register_app_scheme();
  allow_stand_in_pictures(*settings_);
  if (automation_) {
    WebKitWebContext* ctx = webkit_web_context_get_default();
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  serve_app_scheme(assets_.get(), config_.policy_header());
  for (const auto& w : config_.windows) {
    auto id = open_page_window(w);
    if (!id) return fail(id.error());
  }
  return {};
}

void GtkShell::set_icons() {
  // The default list reaches every window, "msa" too; "main" also gets it itself.
  AssetTable table(config_.icon_images);
  GList* list = nullptr;
  for (const auto& file : config_.icon_images.files) {
    if (!file.path.ends_with(".png") || file.path.find('@') != std::string_view::npos) continue;
    auto bytes = table.read(file.path);
    if (!bytes) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    // The loader must be closed before it is unreffed, so the else branch closes it even after a
    // failed write.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      // The loader owns the pixbuf, so the list takes its own reference before the loader goes.
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) list = g_list_append(list, g_object_ref(pixbuf));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  // Replaces any earlier list, releasing the old pixbufs.
  if (icons_) g_list_free_full(icons_, g_object_unref);
  icons_ = list;
  if (icons_) gtk_window_set_default_icon_list(icons_);
}

void GtkShell::run() {
  // The loop is created on first use. If quit() has already run, the loop is never entered, and
  // afterwards closing_ stays true so later cross-thread calls fail at once.
  if (!loop_) loop_ = g_main_loop_new(nullptr, FALSE);
  if (!closing_) g_main_loop_run(loop_);
  closing_ = true;
}

void GtkShell::quit() {
  closing_ = true;
  // Safe to call before run(): without a loop only closing_ is set, and that keeps run() from
  // starting the loop.
  if (loop_) g_main_loop_quit(loop_);
}

void GtkShell::post(std::function<void()> f) {
  // On the window thread the function runs inline, so its effect is complete before post returns;
  // any other thread queues it.
  if (on_window_thread()) {
    f();
    return;
  }
  queue(std::move(f));
}

void GtkShell::queue(std::function<void()> f) {
  // The Job holds only a weak reference to alive_. Once the destructor resets alive_, lock() fails
  // and the job is skipped. The destroy notify frees the Job whether or not it ran.
  struct Job {
    std::weak_ptr<int> alive;
    std::function<void()> f;
  };
  // An idle source on the default context rather than g_main_context_invoke: between two
  // iterations nobody owns the context, and invoke would then run the job on this thread.
  auto* job = new Job{alive_, std::move(f)};
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer p) -> gboolean {
        auto* j = static_cast<Job*>(p);
        if (j->alive.lock()) j->f();
        // Each job runs at most once; returning G_SOURCE_REMOVE removes the source after its first
        // dispatch.
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer p) { delete static_cast<Job*>(p); });
  g_source_attach(source, g_main_context_default());
  // The attached context keeps the source alive, so our reference is released.
  g_source_unref(source);
}

template <class T>
Result<T> GtkShell::call_on_window_thread(std::function<Result<T>()> f) {
  if (on_window_thread()) return f();
  if (closing_) return fail(closing_error());
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  post([promise, f = std::move(f)] { promise->set_value(f()); });
  while (future.wait_for(100ms) != std::future_status::ready) {
    if (closing_) return fail(closing_error());
  }
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fail(closing_error());
  }
}

// Every caller shown holds m_ when calling this; the pointer stays valid only while that lock is
// held or on the window thread before the window is destroyed.
GtkShell::Window* GtkShell::find_locked(WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Linear scan that returns the first window with the label; open_page_window refuses duplicate
// page labels.
GtkShell::Window* GtkShell::find_label_locked(std::string_view label) {
  for (auto& [id, w] : windows_)
    if (w->label == label) return w.get();
  return nullptr;
}

WindowId GtkShell::add_window(std::unique_ptr<Window> w) {
  std::lock_guard l(m_);
  // Ids are drawn under m_ and increase, so no two windows share one. The id is stored in the
  // Window before insertion so its handlers can find it by id later.
  WindowId id = next_id_++;
  w->id = id;
  windows_.emplace(id, std::move(w));
  return id;
}

// The pointer is returned after the lock is released, so it is only usable on the window thread
// while that window lives.
GtkWindow* GtkShell::gtk_window(std::string_view label) {
  std::lock_guard l(m_);
  Window* w = find_label_locked(label);
  return w ? GTK_WINDOW(w->window) : nullptr;
}

WebKitWebView* GtkShell::web_view(std::string_view label) {
  std::lock_guard l(m_);
  Window* w = find_label_locked(label);
  return w ? w->view : nullptr;
}

Result<WindowId> GtkShell::open_page_window(const WindowConfig& c) {
  {
    std::lock_guard l(m_);
    // A second page window with an existing label is refused before any widget is built.
    if (find_label_locked(c.label)) return fail(Error::framework(fmt::format("a window with the label `{}` already exists", c.label)));
  }
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  // The raw Window pointer serves as the signal data for the view, the content manager and the
  // window; it stays valid until on_destroy removes it from windows_.
  w->shell = this;
  w->label = c.label;
  w->page = true;

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // The "vdh" detail matches kMessageHandlerName, and the handler is connected before registration
  // so no message is missed.
  g_signal_connect(ucm, "script-message-received::vdh", G_CALLBACK(on_script_message), w);
  webkit_user_content_manager_register_script_message_handler(ucm, std::string(kMessageHandlerName).c_str());
  std::string pattern = std::string(kPageUrl) + "*";
  // The bridge script is injected only into the top frame and only for URLs under kPageUrl, so any
  // other page that loads gets no invoke().
  const gchar* allow[] = {pattern.c_str(), nullptr};
  std::string source = bridge_->init_script();
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  // The match-found sound plays when an offer arrives, with no click before it.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  w->view = new_view(ucm, policies);
  // new_view receives both objects as construction properties, so our references are dropped
  // straight after.
  g_object_unref(policies);
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Developer tools are disabled and scripts cannot open windows; on_decide_policy also ignores
  // new-window requests.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_set_title(win, c.title.c_str());
  gtk_window_set_default_size(win, c.width, c.height);
  // Minimum-size hints are set only when at least one minimum is configured.
  if (c.min_width > 0 || c.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = c.min_width;
    hints.min_height = c.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (c.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(win, c.resizable);
  gtk_window_set_decorated(win, c.decorations);
  gtk_window_set_deletable(win, c.closable);
  gtk_window_set_accept_focus(win, TRUE);
  gtk_window_set_focus_on_map(win, c.focus);
  if (icons_) gtk_window_set_icon_list(win, icons_);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w);

  allow_page_view(w->view);
  // The window is added to windows_ before its page loads, so a message from the page or a destroy
  // can already find it by id.
  WindowId id = add_window(std::move(owned));
  std::string url = std::string(kPageUrl) + c.page;
  webkit_web_view_load_uri(w->view, url.c_str());
  // A window that is not visible is created hidden; a visible one is raised only when focus is
  // configured.
  if (c.visible) {
    gtk_widget_show_all(w->window);
    if (c.focus) gtk_window_present(win);
  }
  return id;
}

WebKitWebView* GtkShell::new_view(WebKitUserContentManager* ucm, WebKitWebsitePolicies* policies) {
  // One web context for every window: an automation session reaches only controlled views
  // of the context it runs in ("msa" included).
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                            "user-content-manager", ucm, "website-policies", policies,
                                            "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  // Every view, page or outside, gets the same tuned settings.
  tune_view_settings(webkit_web_view_get_settings(view));
  // The session ends by closing every view it drives.
  if (automation_) g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  return view;
}

void GtkShell::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GtkShell* shell = w->shell;
  // Every handler that uses this Window as data is disconnected first, so nothing calls into it
  // once it is deleted.
  g_signal_handlers_disconnect_by_data(w->view, w);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
  g_signal_handlers_disconnect_by_data(w->window, w);
  forget_page_view(w->view);
  std::unique_ptr<Window> owned;
  {
    std::lock_guard l(shell->m_);
    auto it = shell->windows_.find(w->id);
    if (it != shell->windows_.end()) {
      owned = std::move(it->second);
      shell->windows_.erase(it);
    }
  }
  // A window already removed is ignored. on_destroyed and quit run after m_ is released;
  // destroying "main" ends run().
  if (!owned) return;
  if (owned->on_destroyed) owned->on_destroyed();
  if (owned->label == kMainWindowLabel) shell->quit();
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  auto* w = static_cast<Window*>(data);
  // New-window requests are always ignored. Only navigation actions are examined; every other
  // decision keeps WebKit's default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  if (w->page) {
    // The page stays on its own origin; outside pages open through the `open` command.
    if (asset_path_for_uri(uri) || uri == "about:blank" || uri == "about:srcdoc") return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // An outside window with no on_navigation callback may go anywhere; one with a callback is
  // blocked wherever the callback returns false.
  if (w->on_navigation && !w->on_navigation(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void GtkShell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GtkShell* shell = w->shell;
  if (!shell->bridge_) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  std::string text;
  // A message that is not a string reaches the bridge as empty text.
  if (jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  const char* uri = webkit_web_view_get_uri(w->view);
  std::weak_ptr<int> alive = shell->alive_;
  WindowId id = w->id;
  // The closure holds the window's id, not the Window, so an answer that arrives after the window
  // has closed finds nothing and is dropped; the alive check covers a shell that has already been
  // destroyed.
  auto eval = [shell, alive, id](const std::string& script) {
    if (!alive.lock()) return;
    WebKitWebView* view = nullptr;
    {
      std::lock_guard l(shell->m_);
      if (Window* target = shell->find_locked(id)) view = target->view;
    }
    if (view) evaluate(view, script);
  };
  // The URI current when the message arrives is handed to the bridge together with the window
  // label.
  shell->bridge_->on_message(w->label, uri ? uri : "", text, eval);
}

void GtkShell::focus(Window& w) {
  // Focus only. Asking the window manager to activate a window (what gdk_window_focus and
  // gtk_window_present do) also un-minimises it, so a hidden or minimised window is left
  // as it is.
  if (!gtk_widget_get_visible(w.window) || !gtk_widget_get_mapped(w.window)) return;
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  if (!gdk) return;
  if (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) return;
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // A real time stamp: window managers refuse a focus request stamped "current time" as stealing.
  if (GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
#endif
  gdk_window_focus(gdk, time);
}

void GtkShell::focus_main() {
  Window* w = nullptr;
  {
    std::lock_guard l(m_);
    // The pointer is used after the lock is released; this holds only because the call runs on the
    // window thread, where windows are destroyed.
    w = find_label_locked(kMainWindowLabel);
  }
  if (w) focus(*w);
}

// Runs on the window thread, either directly from the Bridge or through call_on_window_thread, and
// acts on the window found by label.
Result<void> GtkShell::page_window_op(std::string_view label, std::string_view op, const Json& args) {
  Window* w = nullptr;
  {
    std::lock_guard l(m_);
    w = find_label_locked(label);
  }
  if (!w) return fail(Error::framework(fmt::format("window `{}` not found", label)));
  GtkWindow* win = GTK_WINDOW(w->window);
  if (op == "hide") {
    gtk_widget_hide(w->window);
  } else if (op == "show") {
    gtk_widget_show(w->window);
  } else if (op == "set_focus") {
    focus(*w);
  } else if (op == "request_user_attention") {
    // {"value": "critical"} and {"value": "informational"} both set the urgency hint, while null,
    // a missing key or non-object args clear it. Any other value is an error and leaves the hint
    // unchanged.
    bool urgent = false;
    if (args.is_object()) {
      auto v = args.find("value");
      if (v != args.end() && !v->is_null()) {
        if (!v->is_string() || (*v != "critical" && *v != "informational"))
          return fail(Error::framework("invalid args `value` for request_user_attention: expected \"critical\", "
                                       "\"informational\" or null"));
        urgent = true;
      }
    }
    gtk_window_set_urgency_hint(win, urgent);
  } else if (op == "close") {
    // Behaves like the user closing the window, so the widget is destroyed and on_destroy runs
    // unless a delete-event handler stops it.
    gtk_window_close(win);
  } else if (op == "minimize") {
    gtk_window_iconify(win);
  } else if (op == "toggle_maximize") {
    if (gtk_window_is_maximized(win))
      gtk_window_unmaximize(win);
    else
      gtk_window_maximize(win);
  } else if (op == "start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w->window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(Error::framework("no pointer to drag the window with"));
    int x = 0, y = 0;
    // The drag starts at the pointer's current root position with the primary button, as if the
    // user had pressed on the title bar.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(win, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  } else {
    return fail(Error::framework(fmt::format("unknown window operation {}", op)));
  }
  return {};
}

Result<void> GtkShell::emit(std::string_view event, const Json& payload) {
  if (closing_) return fail(closing_error());
  // The script is built on the calling thread, and success means it was posted, not that any page
  // received it.
  std::string script = event_script(event, payload);
  post([this, script] {
    std::vector<WebKitWebView*> views;
    {
      std::lock_guard l(m_);
      // Only page windows receive events; the views are copied under m_ and evaluated after it is
      // released.
      for (auto& [id, w] : windows_)
        if (w->page) views.push_back(w->view);
    }
    for (WebKitWebView* v : views) evaluate(v, script);
  });
  return {};
}

Result<std::filesystem::path> GtkShell::app_data_dir() {
  auto base = platform::user_data_dir();
  if (!base) return fail(base.error());
  // The app's folder is the user data directory joined with app_identifier; if the base directory
  // cannot be found, its error is returned.
  return *base / settings_->app_identifier;
}

Result<std::optional<std::filesystem::path>> GtkShell::pick_folder() {
  using Choice = Result<std::optional<std::filesystem::path>>;
  // Waiting here would block the loop that must run the dialog, so the call is refused.
  if (on_window_thread()) return fail(Error::dialog("the folder picker cannot wait on the window thread"));
  if (closing_) return fail(closing_error());
  struct Pending {
    std::promise<Choice> promise;
    bool done = false;
    // set_value on a promise throws when called twice, so only the first result counts.
    void set(Choice c) {
      if (done) return;
      done = true;
      promise.set_value(std::move(c));
    }
  };
  auto pending = std::make_shared<Pending>();
  auto future = pending->promise.get_future();
  post([this, pending] {
    // The parent is null when "main" is gone, and the dialog then opens without one.
    GtkWindow* parent = gtk_window(kMainWindowLabel);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Choose a folder", parent,
                                                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select",
                                                               "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // A heap copy of the shared pointer belongs to the signal closure and is deleted when the
    // handler is disconnected, so Pending outlives the dialog's response.
    auto* hold = new std::shared_ptr<Pending>(pending);
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
          auto& p = *static_cast<std::shared_ptr<Pending>*>(data);
          // Accepting a local folder gives its path, accepting one with no local path gives an
          // error, and any other response, such as cancel, gives an empty optional.
          if (response == GTK_RESPONSE_ACCEPT) {
            gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
            if (file) {
              p->set(std::optional<std::filesystem::path>(file));
              g_free(file);
            } else {
              p->set(fail(Error::dialog("the chosen folder is not on the local file system")));
            }
          } else {
            p->set(std::optional<std::filesystem::path>{});
          }
          g_object_unref(d);
        }),
        hold, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Pending>*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  while (future.wait_for(100ms) != std::future_status::ready) {
    if (closing_) return fail(closing_error());
  }
  try {
    // If the job or the dialog goes away without a response, the promise is destroyed unset,
    // future_error is thrown, and that becomes "the folder picker was closed".
    return future.get();
  } catch (const std::future_error&) {
    return fail(Error::dialog("the folder picker was closed"));
  }
}

void GtkShell::restart() {
  // argv is copied because execv needs mutable char pointers; an empty argv still supplies a
  // program name.
  std::vector<std::string> args = argv_;
  if (args.empty()) args.emplace_back("vdh-launcher");
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  // exec discards stdio buffers, so every stream is flushed first.
  std::fflush(nullptr);
  // Every descriptor of ours is close-on-exec, the single-instance socket included.
  // By path, so that a launcher replaced by an update starts as the new version.
  if (!executable_.empty()) ::execv(executable_.c_str(), raw.data());
  ::execv("/proc/self/exe", raw.data());
  // Reached only when neither exec replaced the process; exiting with 1 skips destructors and
  // atexit handlers.
  std::fprintf(stderr, "restarting the launcher failed: %s\n", std::strerror(errno));
  std::_Exit(1);
}

void GtkShell::exit() {
  // As abrupt as restart(): the installer that took over must not wait for a shutdown.
  std::fflush(nullptr);
  // _Exit runs no destructors or atexit handlers, so flushing is the only cleanup.
  std::_Exit(0);
}

Result<void> GtkShell::window_op(std::string_view label, WindowOp op) {
  // The label is copied because the lambda may run later on the window thread, after the caller's
  // view has gone.
  std::string name(label);
  return call_on_window_thread<void>([this, name, op]() -> Result<void> {
    switch (op) {
      case WindowOp::Hide:
        return page_window_op(name, "hide", Json::object());
      case WindowOp::Show:
        return page_window_op(name, "show", Json::object());
      case WindowOp::SetFocus:
        return page_window_op(name, "set_focus", Json::object());
      case WindowOp::RequestAttentionCritical:
        return page_window_op(name, "request_user_attention", Json{{"value", "critical"}});
      case WindowOp::ClearAttention:
        // A null value clears the urgency hint set by RequestAttentionCritical.
        return page_window_op(name, "request_user_attention", Json{{"value", nullptr}});
      case WindowOp::Close:
        return page_window_op(name, "close", Json::object());
    }
    // Reached only for a value outside the enumerators.
    return fail(Error::framework("unknown window operation"));
  });
}

Result<WindowId> GtkShell::open_external_window(ExternalWindowSpec spec) {
  // The spec is copied into the lambda, and mutable lets that copy be moved on.
  return call_on_window_thread<WindowId>([this, spec]() mutable { return open_outside_window(std::move(spec)); });
}

std::optional<WindowId> GtkShell::find_window(std::string_view label) {
  std::lock_guard l(m_);
  Window* w = find_label_locked(label);
  if (!w) return std::nullopt;
  // The id is read under m_; the window may be gone by the time the caller uses it.
  return w->id;
}

void GtkShell::destroy_window(WindowId id) {
  // Always queued, even on the window thread: the caller may be inside a handler of that window.
  queue([this, id] {
    // The window is looked up by id when the job runs, so one that has already been destroyed is
    // skipped.
    GtkWidget* widget = nullptr;
    {
      std::lock_guard l(m_);
      if (Window* w = find_locked(id)) widget = w->window;
    }
    if (widget) gtk_widget_destroy(widget);
  });
}

}  // namespace vdh::shell
