/*
 * Two calls to the Minecraft services. minecraft_login sends the XSTS user hash and token as the
 * XBL3.0 identity token through post_json and gets back a Minecraft access token.
 * minecraft_profile then uses that token as a bearer to fetch the player's profile.
 */
#include "auth/minecraft_services.hpp"

#include "auth/post_json.hpp"
#include "net/http_client.hpp"

namespace vdh::auth {

Result<std::string> minecraft_login(net::Client& client, const std::string& base, const XstsToken& xsts) {
  Json body = {{"identityToken", "XBL3.0 x=" + xsts.user_hash + ";" + xsts.token}};
  auto answer = post_json(client, base + "/authentication/login_with_xbox", body);
  if (!answer) return fail(std::move(answer.error()));
  auto token = json_string(*answer, "access_token");
  if (!token) return fail("no Minecraft token");
  return std::move(*token);
}

Result<Json> minecraft_profile(net::Client& client, const std::string& base, const std::string& minecraft_token) {
  net::Request req;
  req.url = base + "/minecraft/profile";
  req.headers = {{"Authorization", "Bearer " + minecraft_token}};
  auto response = client.send(req);
  if (!response) return fail(response.error());
  // 404 is checked before the generic status error, so the ownership message reaches the page.
  if (response->status == 404) return fail("This Microsoft account doesn't own Minecraft.");
  if (!response->success()) return fail(Error::http(net::status_error_text(response->status, req.url)));
  return net::body_json(*response);
}

}  // namespace vdh::auth
