#pragma once
#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vdh::platform {

// The user's data folder (XDG_DATA_HOME or ~/.local/share; roaming AppData on Windows).
Result<std::filesystem::path> user_data_dir();

// The file the running program was started from.
Result<std::filesystem::path> running_executable();

// Whether text written in location.txt names an absolute installation base.
bool is_absolute_base(std::string_view text);

// The text given to the system opener for an existing folder.
std::string folder_open_argument(std::string_view target);

}  // namespace vdh::platform
