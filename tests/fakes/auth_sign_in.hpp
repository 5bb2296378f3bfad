#pragma once
// Signing in against the stand-ins without a window system: the fake "msa" window is taken
// through the stand-in authorize page to the desktop redirect, as a player would.
#include <string>

#include "context/launcher.hpp"
#include "fakes/auth_stand_ins.hpp"
#include "fakes/fake_app_handle.hpp"

namespace vdh::fakes {

// The address the stand-in authorize page sends the window on to (its 302 Location, or the
// link of its page form).
std::string follow_authorize_page(const std::string& url);

// From now on every outside window that opens is navigated to its address and then to where
// the authorize page sends it. Replaces the FakeAppHandle's on_window_opened hook.
void play_sign_in_windows(FakeAppHandle& app);

// A whole interactive sign-in (login) through the stand-ins; the player object or the error.
// A Launcher without a credential store gets an in-memory one first, so that a test never
// touches the keyring of the user who runs it.
Result<Json> sign_in(Launcher& st, FakeAppHandle& app);

}  // namespace vdh::fakes
