/*
 * Exchanges tokens with Xbox Live. A Microsoft access token becomes a user token through
 * user/authenticate, and xsts_authorize turns that into an XSTS token and user hash for the
 * Minecraft services relying party. Both calls post JSON through post_json and read the answer
 * leniently: missing members give null or empty values instead of a failure.
 */
#include "auth/xbox.hpp"

#include <curl/curl.h>

#include "auth/post_json.hpp"

namespace vdh::auth {

// Parses with libcurl's URL API. An unparsable base, or one without a host, gives empty text, and
// the handle and part are released on each path.
std::string host_name(const std::string& base) {
  std::string host;
  if (CURLU* url = curl_url()) {
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) {
      char* part = nullptr;
      if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) host = part;
      curl_free(part);
    }
    curl_url_cleanup(url);
  }
  return host;
}

Result<Json> xbox_user_token(net::Client& client, const std::string& base, const std::string& microsoft_access_token) {
  // The ticket is the Microsoft token prefixed with "d=", and the site name is the host of this
  // same base.
  Json body = {
      {"Properties",
       {{"AuthMethod", "RPS"}, {"RpsTicket", "d=" + microsoft_access_token}, {"SiteName", host_name(base)}}},
      {"RelyingParty", kXboxLiveRelyingParty},
      {"TokenType", "JWT"},
  };
  auto answer = post_json(client, base + "/user/authenticate", body);
  if (!answer) return fail(std::move(answer.error()));
  if (answer->is_object()) {
    if (auto it = answer->find("Token"); it != answer->end()) return *it;
  }
  return Json(nullptr);
}

Result<XstsToken> xsts_authorize(net::Client& client, const std::string& base, const Json& user_token) {
  Json body = {
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", Json::array({user_token})}}},
      {"RelyingParty", kMinecraftServicesRelyingParty},
      {"TokenType", "JWT"},
  };
  auto answer = post_json(client, base + "/xsts/authorize", body);
  if (!answer) return fail(std::move(answer.error()));
  XstsToken out;
  // A missing Token or user hash leaves that field empty; only the first xui entry is read.
  out.token = json_string(*answer, "Token").value_or("");
  if (answer->is_object()) {
    auto claims = answer->find("DisplayClaims");
    if (claims != answer->end() && claims->is_object()) {
      auto xui = claims->find("xui");
      if (xui != claims->end() && xui->is_array() && !xui->empty()) out.user_hash = json_string((*xui)[0], "uhs").value_or("");
    }
  }
  return out;
}

}  // namespace vdh::auth
