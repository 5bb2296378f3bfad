/*
 * Reads, writes and removes the single refresh-token entry under fixed service and account names.
 * The entry lives in the Launcher's own credential store when it has one, and in the system store
 * otherwise.
 */
#include "auth/credentials.hpp"

namespace vdh::auth {

platform::CredentialStore& credential_store(Launcher& st) {
  if (st.credentials) return *st.credentials;
  return *platform::system_credential_store();
}

Result<void> store_refresh_token(Launcher& st, std::string_view token) {
  return credential_store(st).write(kCredentialService, kCredentialAccount, token);
}

std::optional<std::string> load_refresh_token(Launcher& st) {
  auto stored = credential_store(st).read(kCredentialService, kCredentialAccount);
  if (!stored) return std::nullopt;
  return std::move(*stored);
}

void delete_refresh_token(Launcher& st) { (void)credential_store(st).remove(kCredentialService, kCredentialAccount); }

}  // namespace vdh::auth
