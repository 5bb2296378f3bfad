#pragma once
// Checks on names and paths that come from downloaded documents or the service, made
// before any of them is joined to a folder on disk.
#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vdh::install {

// One plain file or folder name: not empty, not "." or "..", no leading ".", no "/", "\",
// ":", no NUL or other control character. Used for version ids, the asset index id and
// the Java package name.
bool is_plain_name(std::string_view name);

// The mod file name rule: longer than 3 bytes, ends with ".jar", no leading ".", none of
// "/", ":", "\", and (beyond that) no control character.
bool is_mod_file_name(std::string_view name);

// A relative path with "/" separators that stays below its folder: no absolute start, no
// drive, no "\", no empty, "." or ".." component, no control character.
bool is_safe_relative_path(std::string_view path);

// Exactly 40 hexadecimal digits.
bool is_sha1_hex(std::string_view text);

// `folder` joined with a relative path checked by is_safe_relative_path.
std::filesystem::path join_relative(const std::filesystem::path& folder, std::string_view relative);

}  // namespace vdh::install
