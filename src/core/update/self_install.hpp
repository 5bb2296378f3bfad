#pragma once
// Putting a verified launcher executable in place of the running one.
#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vdh::update {

// The file the running launcher was started from.
Result<std::filesystem::path> running_executable();

// Writes `package` under a fresh name in the target's folder, makes it executable and renames
// it over `target`, so the target is always either the old file or the whole new one.
// Call only with a package whose signature has been verified.
Result<void> replace_executable(const std::filesystem::path& target, std::string_view package);

// Removes the fresh files an interrupted replace_executable left beside `executable` (a kill
// between their creation and the rename). Call only while no update of this launcher runs.
void remove_update_leftovers(const std::filesystem::path& executable);

}  // namespace vdh::update
