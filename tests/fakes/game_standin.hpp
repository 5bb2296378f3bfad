#pragma once
// Where the game stand-in is on this system. On Linux the machine's JDK runs
// java/GameStandIn.java from its jar; on Windows, where there is no JDK, the program in Java's
// place (windows/java_standin.cpp, also the runtime package's javaw.exe) is the game whenever
// the class path holds the stand-in's jar.
#include <filesystem>
#include <optional>

namespace vdh::fakes {

struct GameStandIn {
  std::filesystem::path java;  // absolute
  std::filesystem::path jar;   // goes where the installation's profile jar goes
};

// nullopt when this machine has no Java to run the stand-in.
std::optional<GameStandIn> game_standin();

}  // namespace vdh::fakes
