#pragma once
// The page's road to the maker's service: an allow-list of paths, the session token as bearer,
// and the answer as JSON.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "context/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

// Exactly 8 ASCII letters or digits.
bool is_join_code(std::string_view text);

// The longest path the page's requests need, with room to spare.
inline constexpr std::size_t kMaxApiPath = 2048;

// GET /api/p2p/list, GET /api/p2p/{join code}, or any method on /api/launcher/...; checked on
// the bytes exactly as they will be sent. A path longer than kMaxApiPath, with "..", a
// percent-encoded dot, a control character, a space, "#" or a non-ASCII byte is refused.
bool is_api_request_allowed(std::string_view method, std::string_view path);

// A method the page uses: GET, POST or DELETE (with a body only on POST).
bool is_http_method(std::string_view method);

// The answer body as JSON: empty gives null, one JSON value gives that value, any other text
// gives itself as a JSON text (invalid UTF-8 replaced).
Json answer_value(std::string_view body);

Result<Json> api_request(Launcher& st, const std::string& method, const std::string& path,
                         const std::optional<Json>& body);

}  // namespace vdh::auth
