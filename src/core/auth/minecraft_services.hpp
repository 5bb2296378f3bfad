#pragma once
// Minecraft services: the Minecraft token for an XSTS token, and the player's profile.
#include <string>

#include "auth/xbox.hpp"
#include "net/http_client.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

// Fails with "no Minecraft token" when the answer holds no text `access_token`.
Result<std::string> minecraft_login(net::Client& client, const std::string& base, const XstsToken& xsts);

// The profile object; a 404 means the account does not own the game.
Result<Json> minecraft_profile(net::Client& client, const std::string& base, const std::string& minecraft_token);

}  // namespace vdh::auth
