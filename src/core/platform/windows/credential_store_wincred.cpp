// The system credential store on Windows: generic credentials of the Credential Manager.
#include <windows.h>
#include <wincred.h>

#include "platform/credential_store.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

namespace {

// Windows refuses a secret past CRED_MAX_CREDENTIAL_BLOB_SIZE (2,560 bytes); Wine does not,
// so the limit is checked here, the same on both.
constexpr std::size_t kMaxSecret = CRED_MAX_CREDENTIAL_BLOB_SIZE;

std::wstring target_name(std::string_view service, std::string_view account) {
  return win::widen(account) + L"." + win::widen(service);
}

class CredentialManagerStore final : public CredentialStore {
 public:
  Result<void> write(std::string_view service, std::string_view account, std::string_view secret) override {
    if (secret.size() > kMaxSecret)
      return fail(Error::credential("the secret is longer than the credential store's limit of 2560 bytes"));
    std::wstring target = target_name(service, account);
    std::wstring user = win::widen(account);
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = user.data();
    cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    cred.Persist = CRED_PERSIST_ENTERPRISE;
    if (!CredWriteW(&cred, 0)) return fail(error());
    return {};
  }

  Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
    std::wstring target = target_name(service, account);
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
      if (GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>{};
      return fail(error());
    }
    std::string secret(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    return std::optional<std::string>(std::move(secret));
  }

  Result<void> remove(std::string_view service, std::string_view account) override {
    std::wstring target = target_name(service, account);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND) return fail(error());
    return {};
  }

 private:
  static Error error() { return Error::credential(win::last_error().text()); }
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() {
  // The Credential Manager needs no set-up, so there is no failed one to keep.
  static const std::shared_ptr<CredentialStore> store = std::make_shared<CredentialManagerStore>();
  return store;
}

}  // namespace vdh::platform
