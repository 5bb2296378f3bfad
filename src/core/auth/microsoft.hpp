#pragma once
// Microsoft account: the authorize URL, reading the desktop redirect, and the token endpoint.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/launcher.hpp"
#include "context/settings.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

inline constexpr std::string_view kMicrosoftClientId = "00000000402b5328";
inline constexpr std::string_view kMicrosoftScope = "XboxLive.signin offline_access";

// MICROSOFT_ACCOUNT_BASE + "/oauth20_desktop.srf": where Microsoft sends the sign-in window back.
std::string desktop_redirect(const Settings& settings);
std::string microsoft_authorize_url(const Settings& settings);

// The first decoded value of a query parameter (form decoding: "+" is a space, escapes
// decoded, invalid UTF-8 replaced), or nullopt.
std::optional<std::string> query_value(std::string_view url, std::string_view name);

// What the sign-in window reports to the waiting login: a code, "!" + an OAuth error,
// or nothing (nullopt) when the window went away or the redirect carried neither.
using SignInMessage = std::optional<std::string>;

// The message for a URL the window is about to load, or nullopt when the URL is not the
// desktop redirect (then the window may load it).
std::optional<SignInMessage> read_desktop_redirect(const Settings& settings, std::string_view url);

// Checks that a URL parses; fails with the URL parser's message.
Result<void> check_url(const std::string& url);

using Form = std::vector<std::pair<std::string, std::string>>;

struct TokenError {
  Error error;
  // The endpoint answered with an OAuth error (as opposed to no usable answer at all).
  bool refused = false;
};

// One form POST to the token endpoint. The answer's status is not looked at: a JSON answer
// with a string `error` is a refusal, any other JSON value is the token answer.
std::expected<Json, TokenError> request_microsoft_token(Launcher& st, const Form& form);

// The authorization-code grant.
Result<Json> exchange_code(Launcher& st, const std::string& code);
// The refresh grant.
std::expected<Json, TokenError> refresh_microsoft_token(Launcher& st, const std::string& refresh_token);

}  // namespace vdh::auth
