/*
 * Calls the maker's service through the Launcher's shared client. Each function builds a request
 * on settings->service_base, sends it and turns the answer into a Result. The challenge and
 * version calls use send_checked and pass its failure on as is, then read the JSON body. Sign-in
 * uses plain send and writes its own failure text from the status. Ending the session ignores the
 * outcome entirely.
 */
#include "auth/service.hpp"

#include <fmt/format.h>

#include "auth/post_json.hpp"
#include "net/http_client.hpp"

namespace vdh::auth {

Result<std::string> service_challenge(Launcher& st) {
  net::Request req;
  req.method = "POST";
  req.url = st.settings->service_base + "/api/p2p/challenge";
  auto response = st.client->send_checked(req);
  if (!response) return fail(response.error());
  auto value = net::body_json(*response);
  if (!value) return fail(value.error());
  // A challenge answer without a string serverId yields an empty challenge, not a failure.
  return json_string(*value, "serverId").value_or("");
}

Result<Json> service_sign_in(Launcher& st, const std::string& name, const std::string& server_id) {
  net::Request req;
  req.method = "POST";
  req.url = st.settings->service_base + "/api/launcher/login";
  req.headers = {{"Content-Type", "application/json"}};
  req.body = to_compact(Json{{"name", name}, {"serverId", server_id}});
  auto response = st.client->send(req);
  if (!response) return fail(response.error());
  // Transport failures pass through unchanged; a reply with a non-success status becomes the
  // "website login failed" text.
  if (!response->success()) return fail(fmt::format("website login failed ({})", status_with_reason(response->status)));
  return net::body_json(*response);
}

void end_service_session(Launcher& st, const std::string& session_token) {
  net::Request req;
  req.method = "DELETE";
  req.url = st.settings->service_base + "/api/launcher/session";
  req.headers = {{"Authorization", "Bearer " + session_token}};
  (void)st.client->send(req);
}

Result<Json> fetch_launcher_version(Launcher& st) {
  net::Request req;
  req.url = st.settings->service_base + "/api/launcher/version";
  req.stall_timeout = st.settings->stall_timeout;  // the installation waits on it
  auto response = st.client->send_checked(req);
  if (!response) return fail(response.error());
  return net::body_json(*response);
}

}  // namespace vdh::auth
