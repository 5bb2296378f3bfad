/*
 * Handles the Microsoft account side of sign-in. microsoft_authorize_url builds the page the
 * sign-in window opens, and read_desktop_redirect spots the desktop redirect and reads its code or
 * error with query_value. exchange_code and refresh_microsoft_token both post a form through
 * request_microsoft_token. That function masks the code and refresh token in every error text and
 * marks OAuth error answers as refusals, which lets callers tell a rejected token from a failed
 * connection.
 */
#include "auth/microsoft.hpp"

#include <curl/curl.h>

#include "auth/redact.hpp"
#include "net/http_client.hpp"
#include "util/text.hpp"

namespace vdh::auth {

namespace {

// application/x-www-form-urlencoded decoding of one key or value.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 && hex_digit_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);  // a stray "%" stays as it is
    }
  }
  // Decoded escapes can form invalid UTF-8, so the result is repaired last.
  return lossy_utf8(out);
}

const Form::value_type* find_field(const Form& form, std::string_view name) {
  for (const auto& field : form)
    if (field.first == name) return &field;
  return nullptr;
}

}  // namespace

std::string desktop_redirect(const Settings& settings) { return settings.microsoft_account_base + "/oauth20_desktop.srf"; }

std::string microsoft_authorize_url(const Settings& settings) {
  return settings.microsoft_account_base + "/oauth20_authorize.srf?client_id=" + std::string(kMicrosoftClientId) +
         "&response_type=code&redirect_uri=" + net::percent_encode(desktop_redirect(settings)) +
         "&scope=" + net::percent_encode(kMicrosoftScope) + "&prompt=select_account";
}

std::optional<std::string> query_value(std::string_view url, std::string_view name) {
  auto mark = url.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(mark + 1);
  // A fragment ends the query, so "code=x#y" yields "x".
  if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pairs from "&&" or a trailing "&" are skipped.
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // Keys are compared after decoding and the first match wins; a key with no "=" has an empty
    // value.
    if (form_decode(key) == name) return form_decode(value);
  }
  return std::nullopt;
}

std::optional<SignInMessage> read_desktop_redirect(const Settings& settings, std::string_view url) {
  const std::string redirect = desktop_redirect(settings);
  // This is a plain prefix test against the redirect text; any other URL is left for the window to
  // load.
  if (!url.starts_with(redirect)) return std::nullopt;
  // A code takes precedence over an error, and a redirect with neither gives the same empty
  // message as a closed window.
  if (auto code = query_value(url, "code")) return SignInMessage(std::move(*code));
  if (auto error = query_value(url, "error")) return SignInMessage("!" + *error);
  return SignInMessage{};
}

Result<void> check_url(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return fail("out of memory");
  // The handle is used only to parse, so it is freed right after; curl_url_strerror needs only the
  // code.
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0);
  curl_url_cleanup(handle);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  return {};
}

std::expected<Json, TokenError> request_microsoft_token(Launcher& st, const Form& form) {
  Redactor redact;
  // Both secret fields are recorded before sending, so transport errors and answer errors alike
  // come back masked.
  for (const char* secret : {"code", "refresh_token"})
    if (const auto* field = find_field(form, secret)) redact.add(field->second);

  net::Request req;
  req.method = "POST";
  req.url = st.settings->microsoft_account_base + "/oauth20_token.srf";
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = net::form_encode(form);
  auto response = st.client->send(req);
  if (!response) return std::unexpected(TokenError{redact.apply(response.error()), false});
  auto value = net::body_json(*response);
  if (!value) return std::unexpected(TokenError{redact.apply(value.error()), false});
  // The status is not examined: any JSON object with a string "error" is a refusal, and resume
  // then deletes the stored token.
  if (value->is_object() && json_string(*value, "error")) {
    auto description = json_string(*value, "error_description");
    // Microsoft's error_description, masked, becomes the error text when present.
    return std::unexpected(TokenError{redact.apply(Error::fixed(description.value_or("Microsoft sign-in failed"))), true});
  }
  return std::move(*value);
}

Result<Json> exchange_code(Launcher& st, const std::string& code) {
  auto answer = request_microsoft_token(st, {
                                                {"client_id", std::string(kMicrosoftClientId)},
                                                {"code", code},
                                                {"grant_type", "authorization_code"},
                                                {"redirect_uri", desktop_redirect(*st.settings)},
                                            });
  // Here a refusal and a transport failure both become a plain failure; only the refresh grant
  // keeps the two apart.
  if (!answer) return fail(std::move(answer.error().error));
  return std::move(*answer);
}

std::expected<Json, TokenError> refresh_microsoft_token(Launcher& st, const std::string& refresh_token) {
  return request_microsoft_token(st, {
                                         {"client_id", std::string(kMicrosoftClientId)},
                                         {"refresh_token", refresh_token},
                                         {"grant_type", "refresh_token"},
                                     });
}

}  // namespace vdh::auth
