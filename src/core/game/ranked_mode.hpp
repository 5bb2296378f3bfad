#pragma once
// Ranked mode: the player's own mods set aside, resource packs and shaders switched off for a
// ranked game, and all of it put back afterwards. Every rewritten file goes through a
// temporary sibling and a rename, so an interruption never leaves a half-written one.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vdh::game {

Result<void> enter_ranked_mode(const std::filesystem::path& game);
Result<void> leave_ranked_mode(const std::filesystem::path& game);

// Lines split at "\n" (a "\r" before it is not part of the line; no line after a final "\n").
std::vector<std::string> split_lines(std::string_view text);
// Lines of options.txt that name no resource packs, in order, empty ones kept.
std::vector<std::string> options_lines_without_packs(std::string_view text);
std::string disable_shaders_text(std::string_view text);

}  // namespace vdh::game
