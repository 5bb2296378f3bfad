/*
 * Turns a Microsoft token answer into a signed-in Session by walking the services in a fixed
 * order, each step feeding its token to the next. Every secret goes into a Redactor as soon as it
 * is known, and service_login strips them from any failure text before returning it. The session
 * is replaced only after every step has succeeded, so a failing step leaves the old one in place.
 */
#include "auth/service_login.hpp"

#include "auth/credentials.hpp"
#include "auth/minecraft_services.hpp"
#include "auth/redact.hpp"
#include "auth/service.hpp"
#include "auth/session_server.hpp"
#include "auth/xbox.hpp"

namespace vdh::auth {

namespace {

// Missing or non-string members read as empty text.
std::string text_member(const Json& object, const char* key) { return json_string(object, key).value_or(""); }

// Answers a copy of the member, or null when the value is not an object or lacks the key.
Json member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? Json(nullptr) : *it;
}

Result<Json> chain(Launcher& st, const Json& microsoft_answer, Redactor& redact) {
  net::Client& client = *st.client;
  const Settings& settings = *st.settings;
  auto refresh_token = json_string(microsoft_answer, "refresh_token");
  std::string microsoft_token = text_member(microsoft_answer, "access_token");
  // Registered before any network call, so a failure at any later step has these removed from its
  // text.
  if (refresh_token) redact.add(*refresh_token);
  redact.add(microsoft_token);

  if (refresh_token) {
    // The refresh token is stored before the chain goes on, so a later failure still leaves it
    // stored.
    if (auto stored = store_refresh_token(st, *refresh_token); !stored) return fail(stored.error());
  }

  auto user_token = xbox_user_token(client, settings.xbox_user_auth_base, microsoft_token);
  if (!user_token) return fail(user_token.error());
  // A non-string user token is redacted in its compact JSON form.
  redact.add(user_token->is_string() ? user_token->get<std::string>() : to_compact(*user_token));

  auto xsts = xsts_authorize(client, settings.xsts_base, *user_token);
  if (!xsts) return fail(xsts.error());
  redact.add(xsts->token);

  auto minecraft_token = minecraft_login(client, settings.minecraft_services_base, *xsts);
  if (!minecraft_token) return fail(minecraft_token.error());
  redact.add(*minecraft_token);

  // The challenge is fetched once, so the session-server join and the service's sign-in use the
  // same serverId.
  auto challenge = service_challenge(st);
  if (!challenge) return fail(challenge.error());

  auto profile = minecraft_profile(client, settings.minecraft_services_base, *minecraft_token);
  if (!profile) return fail(profile.error());

  // The profile id is passed as the raw JSON member, null when the profile lacks it.
  auto joined =
      join_session_server(client, settings.session_server_base, *minecraft_token, member(*profile, "id"), *challenge);
  if (!joined) return fail(joined.error());

  auto name = json_string(*profile, "name");
  if (!name) return fail("no Minecraft profile");

  auto signed_in = service_sign_in(st, *name, *challenge);
  if (!signed_in) return fail(signed_in.error());

  Json player = member(*signed_in, "player");
  Session session{text_member(*signed_in, "token"), std::move(*minecraft_token), text_member(player, "uuid"),
                  text_member(player, "name")};
  // Replaced under the session guard, after every step has succeeded.
  st.session.with([&](std::optional<Session>& current) { current = std::move(session); });
  return player;
}

}  // namespace

Result<Json> service_login(Launcher& st, const Json& microsoft_answer) {
  Redactor redact;
  auto answer = chain(st, microsoft_answer, redact);
  // Only the failure text is redacted; a success is returned unchanged.
  if (!answer) return fail(redact.apply(answer.error()));
  return answer;
}

}  // namespace vdh::auth
