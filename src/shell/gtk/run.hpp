#pragma once
#include "assets.hpp"

namespace vdh::shell {

// The whole start-up and the event loop; the exit code of the process.
// `icons`: the program's icon as PNGs, set on its windows.
int run(int argc, char** argv, EmbeddedAssets assets, EmbeddedAssets icons = {});

}  // namespace vdh::shell
