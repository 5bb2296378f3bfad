#pragma once
// The maker's service as the back end itself uses it: sign-in challenge, sign-in, end of the
// session, and the version record.
#include <string>

#include "context/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

// POST /api/p2p/challenge: the challenge (`serverId`) the player joins at the session server.
Result<std::string> service_challenge(Launcher& st);

// POST /api/launcher/login {name, serverId}: the answer object ({token, player}).
// A refusal fails with "website login failed ({status})".
Result<Json> service_sign_in(Launcher& st, const std::string& name, const std::string& server_id);

// DELETE /api/launcher/session with the session token; the answer is ignored.
void end_service_session(Launcher& st, const std::string& session_token);

// GET /api/launcher/version without authorisation: the record, whatever its JSON type.
Result<Json> fetch_launcher_version(Launcher& st);

}  // namespace vdh::auth
