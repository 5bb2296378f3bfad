// The launcher's entry point: everything happens in run().
#include <cstdio>
#include <cstdlib>

#include "gtk/run.hpp"

namespace vdh::shell {
EmbeddedAssets web_assets();
EmbeddedAssets icon_assets();
}

int main(int argc, char** argv) {
  int code = vdh::shell::run(argc, argv, vdh::shell::web_assets(), vdh::shell::icon_assets());
  std::fflush(nullptr);
  // Workers may still run tasks that use the state objects; end without tearing them down.
  std::_Exit(code);
}
