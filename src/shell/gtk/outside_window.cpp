// Windows on outside addresses (the sign-in window): no bridge, and every navigation asked
// of the caller.
#include <set>
#include <string>

#include <fmt/format.h>

#include "gtk/gtk_shell.hpp"
#include "gtk/shell_window.hpp"

namespace vdh::shell {

Result<WindowId> GtkShell::open_outside_window(ExternalWindowSpec spec) {
  if (closing_) return fail(closing_error());
  {
    std::lock_guard l(m_);
    if (find_label_locked(spec.label))
      return fail(Error::framework(fmt::format("a window with the label `{}` already exists", spec.label)));
  }
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->shell = this;
  w->label = spec.label;
  w->page = false;
  w->on_navigation = std::move(spec.on_navigation);
  w->on_destroyed = std::move(spec.on_destroyed);

  // A user content manager of its own: the outside page never sees the bridge.
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  w->view = new_view(ucm, nullptr);
  g_object_unref(ucm);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(w->view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), w);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_set_title(win, spec.title.c_str());
  if (spec.width > 0 && spec.height > 0) gtk_window_set_default_size(win, spec.width, spec.height);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w);

  WindowId id = add_window(std::move(owned));
  webkit_web_view_load_uri(w->view, spec.url.c_str());
  gtk_widget_show_all(w->window);
  gtk_window_present(win);
  return id;
}

gboolean GtkShell::on_tls_error(WebKitWebView* view, gchar* uri, GTlsCertificate* cert, GTlsCertificateFlags,
                                gpointer data) {
  // Only a dev-overrides build trusts the extra CA that its settings name (the stand-ins'),
  // and only for a certificate that really chains to it.
  auto* w = static_cast<Window*>(data);
  const Settings& s = *w->shell->settings_;
  if (!dev_overrides_enabled() || s.extra_ca_file.empty() || !uri || !cert) return FALSE;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return FALSE;
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  int port = g_uri_get_port(parsed);
  g_uri_unref(parsed);
  if (host.empty()) return FALSE;

  bool trusted = false;
  GList* cas = g_tls_certificate_list_new_from_file(s.extra_ca_file.c_str(), nullptr);
  GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port > 0 ? port : 443));
  for (GList* l = cas; l && !trusted; l = l->next)
    trusted = g_tls_certificate_verify(cert, identity, G_TLS_CERTIFICATE(l->data)) == 0;
  g_object_unref(identity);
  g_list_free_full(cas, g_object_unref);
  if (!trusted) return FALSE;

  static std::set<std::string> allowed;
  gchar* pem = nullptr;
  g_object_get(cert, "certificate-pem", &pem, nullptr);
  std::string key = host + "\n" + (pem ? pem : "");
  g_free(pem);
  if (!allowed.insert(key).second) return FALSE;  // already allowed and still failing
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), cert, host.c_str());
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

}  // namespace vdh::shell
