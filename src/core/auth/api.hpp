#pragma once
// The page's road to the maker's service: an allow-list of paths, the session token as bearer,
// and the answer as JSON.
#include <optional>
#include <string>
#include <string_view>

#include "context/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

// Exactly 8 ASCII letters or digits.
bool is_join_code(std::string_view text);

// GET /api/p2p/list, GET /api/p2p/{join code}, or any method on /api/launcher/...; checked on
// the bytes exactly as they will be sent. A path with "..", a percent-encoded dot, a control
// character, a space, "#" or a non-ASCII byte is refused.
bool is_api_request_allowed(std::string_view method, std::string_view path);

// An HTTP method token: one or more of the token characters of RFC 9110.
bool is_http_method(std::string_view method);

// The answer body as JSON: empty gives null, one JSON value gives that value, any other text
// gives itself as a JSON text (invalid UTF-8 replaced).
Json answer_value(std::string_view body);

Result<Json> api_request(Launcher& st, const std::string& method, const std::string& path,
                         const std::optional<Json>& body);

}  // namespace vdh::auth
