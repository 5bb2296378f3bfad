#include "install/install.hpp"

namespace vdh::install {

Result<InstallResult> run_install(AppHandle&, Launcher&, bool) { return fail("not available yet"); }
Result<Json> install_command(AppHandle&, Launcher&, bool) { return fail("not available yet"); }

}  // namespace vdh::install
