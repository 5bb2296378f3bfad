#pragma once
// Sign-in and the service session: the bodies of login, cancel_login, resume, logout, api, ping.
#include <optional>
#include <string>

#include "context/app_handle.hpp"
#include "context/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::auth {

// The service's player object.
Result<Json> login(AppHandle& app, Launcher& st);
void cancel_login(AppHandle& app);
// The player object, or null when no refresh token is stored.
Result<Json> resume(Launcher& st);
Result<void> logout(Launcher& st);
Result<Json> api(Launcher& st, const std::string& method, const std::string& path, const std::optional<Json>& body);
// Whole milliseconds, or null when the host does not answer in time.
Result<Json> ping(const std::string& host);

}  // namespace vdh::auth
