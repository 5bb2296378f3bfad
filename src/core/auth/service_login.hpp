#pragma once
// The one road from a Microsoft token answer to a signed-in Session.
#include "context/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

// Stores the new refresh token, walks Xbox Live, XSTS, Minecraft services, the service's
// challenge, the profile and the session-server join, signs in to the service and puts the
// new Session in place. Answers the service's player object (null when it sent none).
// A failure leaves the previous Session as it was; no token of the chain is ever in its text.
Result<Json> service_login(Launcher& st, const Json& microsoft_answer);

}  // namespace vdh::auth
