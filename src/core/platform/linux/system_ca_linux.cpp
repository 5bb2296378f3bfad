/*
 * Gives no PEM text on Linux, so the TLS library loads OpenSSL's default roots itself.
 */
#include "platform/system_ca.hpp"

namespace vdh::platform {

std::string system_ca_pem() { return {}; }

}  // namespace vdh::platform
