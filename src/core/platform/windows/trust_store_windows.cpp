#include <windows.h>
#include <wincrypt.h>

#include "platform/trust_store.hpp"

namespace vdh::platform {

namespace {

std::string read_roots() {
  std::string pem;
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (!store) return pem;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    DWORD size = 0;
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr, &size)) continue;
    std::string block(size, '\0');
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, block.data(), &size))
      continue;
    block.resize(size);
    pem += block;
  }
  CertCloseStore(store, 0);
  return pem;
}

}  // namespace

// OpenSSL on Windows knows nothing of the system's store; curl's own reading of it costs
// seconds at every new connection, so the store is read once.
const std::string& system_roots_pem() {
  static const std::string roots = read_roots();
  return roots;
}

}  // namespace vdh::platform
