#pragma once
// game_dir, pack_counts, open, restart, and the stop_game body.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "context/app_handle.hpp"
#include "context/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh {

bool is_mod_file(std::string_view name);
bool is_shaderpack_entry(std::string_view name);
bool is_resourcepack_entry(std::string_view name);
std::uint64_t count_matching_entries(const std::filesystem::path& dir, const std::function<bool(std::string_view)>& filter);

Result<std::string> game_dir(AppHandle& app);
Result<Json> pack_counts(AppHandle& app);
Result<void> open_target(const std::string& target);
void restart(AppHandle& app);
void stop_game(Launcher& st);

}  // namespace vdh
