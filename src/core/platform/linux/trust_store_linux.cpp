#include "platform/trust_store.hpp"

namespace vdh::platform {

// OpenSSL's default paths are the distribution's store.
const std::string& system_roots_pem() {
  static const std::string none;
  return none;
}

}  // namespace vdh::platform
