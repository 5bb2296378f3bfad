#pragma once
// The "msa" window: Microsoft's sign-in pages in a second window, watched until Microsoft
// sends it to the desktop redirect.
#include <memory>

#include "auth/microsoft.hpp"
#include "context/app_handle.hpp"
#include "context/settings.hpp"
#include "util/error.hpp"

namespace vdh::auth {

inline constexpr std::string_view kSignInWindowLabel = "msa";

// Replaces any open sign-in window with a new one on the authorize page and waits, without a
// time-out, for the first message: the redirect's code or error, or nothing once the window is
// gone. This call's own window is destroyed before it returns.
Result<SignInMessage> run_sign_in_window(AppHandle& app, std::shared_ptr<const Settings> settings);

// Destroys the open sign-in window, if any; its waiting caller then receives nothing.
void close_sign_in_window(AppHandle& app);

}  // namespace vdh::auth
