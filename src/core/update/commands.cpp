#include "update/commands.hpp"

namespace vdh::update {

Result<Json> boot(AppHandle&, Launcher&) { return fail("not available yet"); }
Result<void> install_update(AppHandle&, Launcher&) { return fail("not available yet"); }

}  // namespace vdh::update
