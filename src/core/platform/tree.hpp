#pragma once
// Folder trees made, listed and removed, also past Windows' 260-character limit (where the
// standard library's own walk and removal fail).
#include <filesystem>
#include <functional>
#include <vector>

#include "util/error.hpp"

namespace vdh::platform {

// The folder and every missing parent; an existing folder is fine.
Result<void> make_dirs(const std::filesystem::path& dir);
// Every regular file below the folder, at any depth; links are listed, never followed.
Result<std::vector<std::filesystem::path>> list_files(const std::filesystem::path& dir);
enum class EntryKind { File, Folder, Link, Other };
// Every entry below the folder, at any depth, a folder before what it holds; links are
// reported, never followed. A failure of `each` ends the walk with it.
Result<void> walk_tree(const std::filesystem::path& dir,
                       const std::function<Result<void>(const std::filesystem::path&, EntryKind)>& each);
// Renames a file over another (replacing it).
Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Puts `fresh` in place of `target`, which may be the running program: on Windows that one
// cannot be replaced, only renamed away, so it is moved aside first (and put back on failure).
Result<void> replace_running_file(const std::filesystem::path& fresh, const std::filesystem::path& target);
// The file or the folder with everything in it; a link is removed, never followed. Nothing
// there is fine.
Result<void> remove_tree(const std::filesystem::path& path);
// Everything in the folder; the folder itself stays.
Result<void> remove_contents(const std::filesystem::path& dir);

}  // namespace vdh::platform
