#pragma once
#include <string_view>

namespace vdh {

inline constexpr std::string_view kProductName = "Vardenholt";
inline constexpr std::string_view kVersion = "0.1.27";
// Folder that move_game creates inside the picked folder.
inline constexpr std::string_view kInstallFolderName = "Vardenholt";

}  // namespace vdh
