#pragma once
// File helpers of the installation steps.
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/new_file.hpp"
#include "util/error.hpp"

namespace vdh::install {

// The file system reports an entry of any kind at `path` (a dangling link included).
bool entry_exists(const std::filesystem::path& path);

// The sibling a rewritten file is first written to: "<name>.tmp".
std::filesystem::path temp_sibling(const std::filesystem::path& path);

// Creates the temporary sibling new, lets `fill` write it and renames it over `path`; the
// temporary file is removed again on any failure.
Result<void> replace_file(const std::filesystem::path& path,
                          const std::function<Result<void>(platform::NewFile&)>& fill);

// Writes `bytes` to the temporary sibling and renames it over `path`, so a final file is
// never seen half written. The temporary file is always created new (an entry of that name,
// a link included, is removed first), and the rename replaces a link at `path` instead of
// writing through it.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Copies `from` to the temporary sibling of `to`, then renames it into place.
Result<void> copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

// create_directories with the file system's error text.
Result<void> make_dirs(const std::filesystem::path& dir);

}  // namespace vdh::install
