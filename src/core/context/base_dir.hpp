#pragma once
#include <filesystem>
#include <string>

#include "context/app_handle.hpp"
#include "util/error.hpp"

namespace vdh {

// The installation base, resolved afresh from location.txt on every call.
Result<std::filesystem::path> game_base_dir(AppHandle& app);

// Display text of a path (invalid UTF-8 replaced).
std::string display_path(const std::filesystem::path& p);

}  // namespace vdh
