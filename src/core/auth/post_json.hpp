#pragma once
// The JSON POST shared by the Xbox Live, XSTS, Minecraft services and session-server hops.
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

// The name of the game's website, where a player without an Xbox profile makes one.
inline constexpr std::string_view kGameWebsiteName = "minecraft.net";

// "401 Unauthorized": the code, and its reason phrase when it has a standard one.
std::string status_with_reason(long status);

// POSTs the body with Accept: application/json. The answer reads as null when it is not JSON.
// An error status fails with the Xbox texts for known XErr codes, else
// "{url} failed ({status}) {answer as compact JSON}".
Result<Json> post_json(net::Client& client, const std::string& url, const Json& body);

}  // namespace vdh::auth
