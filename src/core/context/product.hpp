#pragma once
#include <string_view>

namespace vdh {

inline constexpr std::string_view kProductName = "Vardenholt";
// The running launcher's version, the project's VERSION in CMakeLists.txt (context/version.cpp).
// A program may link its own definition in place of the core's (the test build of a next
// launcher does).
extern const std::string_view kVersion;
// Folder that move_game creates inside the picked folder.
inline constexpr std::string_view kInstallFolderName = "Vardenholt";

}  // namespace vdh
