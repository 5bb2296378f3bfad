#pragma once
// File helpers of the installation steps.
#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vdh::install {

// The file system reports an entry of any kind at `path` (a dangling link included).
bool entry_exists(const std::filesystem::path& path);

// The sibling a rewritten file is first written to: "<name>.tmp".
std::filesystem::path temp_sibling(const std::filesystem::path& path);

// Writes `bytes` to the temporary sibling and renames it over `path`, so a final file is
// never seen half written.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Copies `from` to the temporary sibling of `to`, then renames it into place.
Result<void> copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

// create_directories with the file system's error text.
Result<void> make_dirs(const std::filesystem::path& dir);

}  // namespace vdh::install
