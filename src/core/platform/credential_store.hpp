#pragma once
// Secrets kept by the operating system, each addressed by a service and an account name.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vdh::platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Creates the entry or replaces its secret.
  virtual Result<void> write(std::string_view service, std::string_view account, std::string_view secret) = 0;
  // The stored secret, or nullopt when there is none.
  virtual Result<std::optional<std::string>> read(std::string_view service, std::string_view account) = 0;
  // Succeeds too when nothing is stored.
  virtual Result<void> remove(std::string_view service, std::string_view account) = 0;
};

// What every operation answers when the system store could not be set up.
inline constexpr std::string_view kNoDefaultCredentialStore =
    "No default store has been set, so cannot search or create entries";

// The system's store (Secret Service on Linux, Credential Manager on Windows), one per process.
// Its set-up runs once, at the first operation, and is never retried.
std::shared_ptr<CredentialStore> system_credential_store();

}  // namespace vdh::platform
