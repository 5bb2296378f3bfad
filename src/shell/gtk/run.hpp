#pragma once
#include "assets.hpp"

namespace vdh::shell {

// The whole start-up and the event loop; the exit code of the process.
int run(int argc, char** argv, EmbeddedAssets assets);

}  // namespace vdh::shell
