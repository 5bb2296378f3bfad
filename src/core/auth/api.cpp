/*
 * Screens and sends the page's requests to the service. is_api_request_allowed and is_http_method
 * check the method and path first. api_request then adds the current session token as a bearer
 * header and, on POST only, a compact JSON body, and sends through the Launcher's client.
 * answer_value turns the answer into JSON. A Redactor masks the token out of any transport or
 * service error text before the failure is returned.
 */
#include "auth/api.hpp"

#include <fmt/format.h>

#include "auth/redact.hpp"
#include "net/http_client.hpp"
#include "util/text.hpp"

namespace vdh::auth {

namespace {

bool is_ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes a request target may not carry as they are: the client would cut at "#", and
// blanks, controls and non-ASCII bytes would be escaped or refused on the way out.
bool has_unsendable_byte(std::string_view path) {
  // Comparing unsigned bytes makes every byte from 0x80 up count as large; 0x20 covers the space
  // and 0x7f is DEL.
  for (unsigned char c : path)
    if (c <= 0x20 || c >= 0x7f || c == '#') return true;
  return false;
}

bool has_encoded_dot(std::string_view path) {
  // The bound i + 2 < size keeps all three bytes in range, so a path shorter than three bytes
  // loops zero times, while a "%2E" that ends the path is still found.
  for (std::size_t i = 0; i + 2 < path.size(); ++i)
    if (path[i] == '%' && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) return true;
  return false;
}

}  // namespace

bool is_join_code(std::string_view text) {
  // The length is checked first, so the loop only has to test the character class.
  if (text.size() != 8) return false;
  for (unsigned char c : text)
    if (!is_ascii_alnum(c)) return false;
  return true;
}

bool is_api_request_allowed(std::string_view method, std::string_view path) {
  // Nine bytes is "/api/p2p/" alone, which then fails the rest test below; a path that is too long
  // or has an unsendable byte fails before any prefix is looked at.
  if (path.size() < 9 || path.size() > kMaxApiPath || has_unsendable_byte(path)) return false;
  constexpr std::string_view kP2p = "/api/p2p/";
  if (path.starts_with(kP2p)) {
    std::string_view rest = path.substr(kP2p.size());
    // P2P paths are GET only and end in exactly "list" or a join code, so "/api/p2p/AB12cd34"
    // passes and "/api/p2p/list/x" does not.
    return method == "GET" && (rest == "list" || is_join_code(rest));
  }
  constexpr std::string_view kLauncher = "/api/launcher/";
  // Under the launcher prefix, any method and any depth pass this test as long as neither ".." nor
  // an encoded dot appears; the method itself is checked by is_http_method.
  return path.starts_with(kLauncher) && path.find("..") == std::string_view::npos && !has_encoded_dot(path);
}

bool is_http_method(std::string_view method) { return method == "GET" || method == "POST" || method == "DELETE"; }

Json answer_value(std::string_view body) {
  std::string text = lossy_utf8(body);
  if (text.empty()) return nullptr;
  if (auto parsed = parse_json(text)) return std::move(*parsed);
  return Json(std::move(text));
}

Result<Json> api_request(Launcher& st, const std::string& method, const std::string& path,
                         const std::optional<Json>& body) {
  // The path is checked before the method, so an unknown method on a bad path reports "bad path".
  if (!is_api_request_allowed(method, path)) return fail("bad path");
  if (!is_http_method(method)) return fail("invalid HTTP method");
  // An optional that holds JSON null counts as no body.
  bool has_body = body && !body->is_null();
  // A GET or DELETE body may stay unread by the server; the page never sends one.
  if (has_body && method != "POST") return fail(fmt::format("a {} request carries no body", method));

  net::Request req;
  req.method = method;
  req.url = st.settings->service_base + path;
  // The path is sent as given, so the bytes the allow-list checked are the bytes that go out.
  req.path_as_is = true;
  std::string token;
  // The token is copied out inside with(); when signed out, no Authorization header is sent and
  // the empty token is too short for the redactor to record.
  bool signed_in = st.session.with([&](const std::optional<Session>& s) {
    if (s) token = s->token;
    return s.has_value();
  });
  if (signed_in) req.headers.push_back({"Authorization", "Bearer " + token});
  if (has_body) {
    req.headers.push_back({"Content-Type", "application/json"});
    req.body = to_compact(*body);
  }

  Redactor redact;
  redact.add(token);
  auto response = st.client->send(req);
  if (!response) return fail(redact.apply(response.error()));
  // The body is read even on an error status, so the service's "error" text can be shown.
  Json value = answer_value(response->body);
  if (response->success()) return value;
  // A 401 gives the sign-in message whatever error text the service sent.
  if (response->status == 401) return fail("Session expired. Sign in again.");
  if (auto error = json_string(value, "error")) return fail(redact.apply(*error));
  return fail(fmt::format("HTTP {}", response->status));
}

}  // namespace vdh::auth
