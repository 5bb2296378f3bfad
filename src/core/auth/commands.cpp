/*
 * Bodies of the sign-in commands. login runs the sign-in window, trades its code for a Microsoft
 * token and passes the answer to service_login. resume does the same starting from the stored
 * refresh token. logout clears both the stored token and the in-memory session.
 */
#include "auth/commands.hpp"

#include <fmt/format.h>

#include "auth/api.hpp"
#include "auth/credentials.hpp"
#include "auth/microsoft.hpp"
#include "auth/ping.hpp"
#include "auth/service.hpp"
#include "auth/service_login.hpp"
#include "auth/sign_in_window.hpp"

namespace vdh::auth {

Result<Json> login(AppHandle& app, Launcher& st) {
  auto message = run_sign_in_window(app, st.settings);
  if (!message) return fail(message.error());
  // A window closed without a redirect and Microsoft's access_denied both read as a cancel; any
  // other "!" message is an OAuth error.
  if (!*message || **message == "!access_denied") return fail("Sign-in cancelled.");
  const std::string& text = **message;
  if (text.starts_with("!")) return fail(fmt::format("Microsoft sign-in failed: {}", text.substr(1)));
  auto answer = exchange_code(st, text);
  if (!answer) return fail(answer.error());
  return service_login(st, *answer);
}

void cancel_login(AppHandle& app) { close_sign_in_window(app); }

Result<Json> resume(Launcher& st) {
  auto refresh_token = load_refresh_token(st);
  // Having no stored token is not an error: the page gets null.
  if (!refresh_token) return Json(nullptr);
  auto answer = refresh_microsoft_token(st, *refresh_token);
  if (!answer) {
    // Only Microsoft's refusal ends the stored sign-in; an offline start keeps it for next time.
    if (!answer.error().refused) return fail(answer.error().error);
    delete_refresh_token(st);
    return Json(nullptr);
  }
  return service_login(st, *answer);
}

Result<void> logout(Launcher& st) {
  delete_refresh_token(st);
  // The session is taken and cleared in one step, and the service is asked to end it only when one
  // existed; logout itself always succeeds.
  auto session = st.session.with([](std::optional<Session>& s) { return std::exchange(s, std::nullopt); });
  if (session) end_service_session(st, session->token);
  return {};
}

Result<Json> api(Launcher& st, const std::string& method, const std::string& path, const std::optional<Json>& body) {
  return api_request(st, method, path, body);
}

Result<Json> ping(const std::string& host) {
  auto ms = ping_host(host);
  // Any probe failure, including bad host text, gives null rather than an error.
  if (!ms) return Json(nullptr);
  return Json(*ms);
}

}  // namespace vdh::auth
