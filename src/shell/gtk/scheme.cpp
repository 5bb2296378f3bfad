#include "gtk/scheme.hpp"

#include <set>

namespace vdh::shell {

namespace {

struct SchemeState {
  bool registered = false;
  const AssetTable* assets = nullptr;
  std::string policy;
  std::set<WebKitWebView*> page_views;  // only these may load the page's files
};

SchemeState& scheme() {
  // A function-local static, built on first use and shared by every shell in the process.
  static SchemeState s;
  return s;
}

void finish_scheme_request(WebKitURISchemeRequest* request, const AssetResponse& r, const std::string& policy) {
  // The body is copied to the heap so the bytes outlive r; the free function deletes the copy when
  // the last reference to the GBytes is dropped.
  auto* body = new std::string(r.body);
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // Any status other than 200 gets the reason phrase "Not Found".
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), r.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, r.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.mime.c_str());
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  auto& s = scheme();
  AssetResponse r;
  r.mime = "text/plain; charset=utf-8";
  r.body = "not found";
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto path = asset_path_for_uri(webkit_uri_scheme_request_get_uri(request));
  // A view outside the set, such as an outside window's, gets "not found" even for a file the
  // table has.
  if (path && s.assets && s.page_views.count(view)) r = s.assets->serve(*path);
  finish_scheme_request(request, r, s.policy);
}

}  // namespace

void register_app_scheme() {
  auto& s = scheme();
  // Repeat calls return here, so the handler is registered only once.
  if (s.registered) return;
  s.registered = true;
  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(ctx, "app", on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sm, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "app");
}

void serve_app_scheme(const AssetTable* assets, std::string policy) {
  scheme().assets = assets;
  scheme().policy = std::move(policy);
}

void stop_serving_app_scheme(const AssetTable* assets) {
  // A shell stopping after a later one took over leaves the newer table being served.
  if (scheme().assets == assets) scheme().assets = nullptr;
}

void allow_page_view(WebKitWebView* view) { scheme().page_views.insert(view); }

void forget_page_view(WebKitWebView* view) { scheme().page_views.erase(view); }

}  // namespace vdh::shell
