// The automation hook of development builds: a WebDriver session drives window "main" and
// opens its further windows as plain outside windows.
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "context/product.hpp"
#include "gtk/gtk_shell.hpp"
#include "gtk/shell_window.hpp"

namespace vdh::shell {

namespace {

// Returns the title configured for the window labelled "main", taking the first entry with that
// label, or `fallback` when no window config has it; the label of the window being opened plays no
// part in the choice.
std::string config_title_or(const AppConfig& config, const std::string& fallback) {
  for (const auto& w : config.windows)
    if (w.label == kMainWindowLabel) return w.title;
  return fallback;
}

}  // namespace

// Looks up the top-level widget whose view is closing while holding m_, then destroys it after the
// lock is released, because on_destroy locks m_ itself to erase the entry. A view that belongs to
// no window is ignored.
void GtkShell::on_view_close(WebKitWebView* view, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  GtkWidget* widget = nullptr;
  {
    std::lock_guard l(shell->m_);
    for (auto& [id, w] : shell->windows_)
      if (w->view == view) widget = w->window;
  }
  if (widget) gtk_widget_destroy(widget);
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kPackageName).c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // The version is read as three numbers and any part that does not parse stays 0, so "1.4" is
  // reported as 1.4.0.
  std::sscanf(std::string(kVersion).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The shell pointer is passed on as data so that each window the session asks for is resolved
  // against this shell.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

WebKitWebView* GtkShell::on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  // The session's first window is the one already open; later ones are new, empty windows.
  if (!shell->main_handed_out_) {
    if (WebKitWebView* main = shell->web_view(kMainWindowLabel)) {
      shell->main_handed_out_ = true;
      return main;
    }
  }
  ExternalWindowSpec spec;
  // The label is built from the current next_id_, so a value of 5 gives "automation-5"; the window
  // opens blank at 800 by 600.
  spec.label = fmt::format("automation-{}", shell->next_id_);
  spec.title = config_title_or(shell->config_, spec.label);
  spec.url = "about:blank";
  spec.width = 800;
  spec.height = 600;
  auto id = shell->open_outside_window(std::move(spec));
  // A failed open gives the session no view; otherwise the view is looked up again by id under m_,
  // and nullptr is returned if the window is already gone.
  if (!id) return nullptr;
  std::lock_guard l(shell->m_);
  Window* w = shell->find_locked(*id);
  return w ? w->view : nullptr;
}

}  // namespace vdh::shell
