#pragma once
// Xbox Live: the user token for a Microsoft access token, and the XSTS token for Minecraft.
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

inline constexpr std::string_view kXboxLiveRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view kMinecraftServicesRelyingParty = "rp://api.minecraftservices.com/";

// The host name of a base address ("https://user.auth.xboxlive.com" gives "user.auth.xboxlive.com").
std::string host_name(const std::string& base);

// Each hop gets the client and the base address of its own service.

// The answer's `Token` as it came (null when absent).
Result<Json> xbox_user_token(net::Client& client, const std::string& base, const std::string& microsoft_access_token);

struct XstsToken {
  std::string token;
  std::string user_hash;  // DisplayClaims.xui[0].uhs
};

Result<XstsToken> xsts_authorize(net::Client& client, const std::string& base, const Json& user_token);

}  // namespace vdh::auth
