#pragma once
// A file only this user can read, in a folder of its own that only this user can enter: for
// what a child must read but nobody else may (the game's arguments hold its access token).
#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vdh::platform {

// Creates a fresh folder under the system's temporary folder and `name` in it holding `bytes`;
// answers the file's path.
Result<std::filesystem::path> write_private_file(std::string_view name, std::string_view bytes);

// Removes such a file and its folder; nothing happens when they are already gone.
void remove_private_file(const std::filesystem::path& file);

}  // namespace vdh::platform
