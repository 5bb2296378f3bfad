#include "auth/commands.hpp"

namespace vdh::auth {

Result<Json> login(AppHandle&, Launcher&) { return fail("not available yet"); }
void cancel_login(AppHandle&) {}
Result<Json> resume(Launcher&) { return fail("not available yet"); }
Result<void> logout(Launcher&) { return fail("not available yet"); }
Result<Json> api(Launcher&, const std::string&, const std::string&, const std::optional<Json>&) {
  return fail("not available yet");
}
Result<Json> ping(const std::string&) { return fail("not available yet"); }

}  // namespace vdh::auth
