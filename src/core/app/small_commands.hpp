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
// An https address with a host.
bool is_web_address(std::string_view target);
// "mailto:" and one plain address (letters, digits, ".", "-", "_", "+"), no headers.
bool is_plain_mail_address(std::string_view target);
// Web and mail addresses as above, or the game folder and its mods, shaderpacks,
// resourcepacks and logs folders; anything else is refused.
Result<void> open_target(AppHandle& app, const std::string& target);
void restart(AppHandle& app);
void stop_game(Launcher& st);

}  // namespace vdh
