// The roots of the current user's ROOT store (which includes the machine's), as PEM.
#include <windows.h>
#include <wincrypt.h>

#include "platform/system_ca.hpp"

namespace vdh::platform {

// Returns an empty string when the store cannot be opened.
std::string system_ca_pem() {
  std::string pem;
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (!store) return pem;
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c; c = CertEnumCertificatesInStore(store, c)) {
    // Only X.509 certificates become PEM; any other encoding is skipped.
    if (c->dwCertEncodingType != X509_ASN_ENCODING) continue;
    DWORD size = 0;
    // The first call, with no buffer, only reports the size; a certificate that fails to convert
    // is skipped.
    if (!CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr, &size)) continue;
    std::string one(size, '\0');
    if (!CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER, one.data(), &size))
      continue;
    // After the second call, size counts the characters written without the terminating zero, so
    // the resize drops it.
    one.resize(size);
    pem += one;
  }
  CertCloseStore(store, 0);
  return pem;
}

}  // namespace vdh::platform
