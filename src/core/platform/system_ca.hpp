#pragma once
// The certificate authorities the system trusts, for the TLS library.
#include <string>

namespace vdh::platform {

// PEM text of the system's trusted roots as they are now; "" where the TLS library finds them
// itself (Linux: OpenSSL's default bundle). Windows keeps them in its certificate store, which
// OpenSSL never reads.
std::string system_ca_pem();

}  // namespace vdh::platform
