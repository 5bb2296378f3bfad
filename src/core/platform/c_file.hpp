#pragma once
// C stdio files opened by path: wide on Windows, and there past 260 characters too.
#include <cstdio>
#include <filesystem>
#include <string>

namespace vdh::platform {

// fopen's modes: "r", "w", "a", with "b", "+", "x" (fail if it exists) and "e" (not inherited
// by children; always so on Windows). nullptr with errno set on failure.
std::FILE* open_c_file(const std::filesystem::path& path, const char* mode);

// The path in UTF-8, as libraries that take a char* file name want it (libzip).
inline std::string utf8_path(const std::filesystem::path& path) {
  auto u = path.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace vdh::platform
