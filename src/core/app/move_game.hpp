#pragma once
#include <filesystem>
#include <string>

#include "context/app_handle.hpp"
#include "context/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh {

// The new game folder as text, or null when the picker was cancelled.
Result<Json> move_game(AppHandle& app, Launcher& st);

Result<void> move_game_task(const std::filesystem::path& target, const std::filesystem::path& base);
Result<void> move_dir(const std::filesystem::path& from, const std::filesystem::path& to);
Result<void> copy_dir_all(const std::filesystem::path& from, const std::filesystem::path& to);
std::string not_empty_error(const std::filesystem::path& target);

}  // namespace vdh
