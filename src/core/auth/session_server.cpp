/*
 * Posts the Minecraft token, profile id and challenge to the session server's join. A post_json
 * failure is passed on, and a successful answer is discarded.
 */
#include "auth/session_server.hpp"

#include "auth/post_json.hpp"

namespace vdh::auth {

Result<void> join_session_server(net::Client& client, const std::string& base, const std::string& minecraft_token,
                                 const Json& profile_id, const std::string& server_id) {
  Json body = {{"accessToken", minecraft_token}, {"selectedProfile", profile_id}, {"serverId", server_id}};
  auto answer = post_json(client, base + "/session/minecraft/join", body);
  if (!answer) return fail(std::move(answer.error()));
  return {};
}

}  // namespace vdh::auth
