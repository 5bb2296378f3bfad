#pragma once
// The roots the system trusts for TLS, for a TLS library that does not read them itself.
#include <string>

namespace vdh::platform {

// PEM text of every certificate in the system's root store, read once per process; empty where
// the TLS library's own defaults already are the system's store (Linux: /etc/ssl/certs).
const std::string& system_roots_pem();

}  // namespace vdh::platform
