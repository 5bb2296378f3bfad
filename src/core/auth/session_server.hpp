#pragma once
// The session server's join: proves to the maker's service that this player holds the profile.
#include <string>

#include "net/http_client.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

// Only a failure counts; the answer itself is not read.
Result<void> join_session_server(net::Client& client, const std::string& base, const std::string& minecraft_token,
                                 const Json& profile_id, const std::string& server_id);

}  // namespace vdh::auth
