#pragma once
// The one stored sign-in secret: the newest Microsoft refresh token.
#include <optional>
#include <string>
#include <string_view>

#include "context/launcher.hpp"
#include "platform/credential_store.hpp"
#include "util/error.hpp"

namespace vdh::auth {

inline constexpr std::string_view kCredentialService = "vdh-launcher";
inline constexpr std::string_view kCredentialAccount = "microsoft";

// The Launcher's store, or the system's when none was given.
platform::CredentialStore& credential_store(Launcher& st);

// Creates or replaces the entry; fails with the store's text.
Result<void> store_refresh_token(Launcher& st, std::string_view token);
// Every failure reads as nothing stored.
std::optional<std::string> load_refresh_token(Launcher& st);
// Every failure, and an absent entry, is ignored.
void delete_refresh_token(Launcher& st);

}  // namespace vdh::auth
