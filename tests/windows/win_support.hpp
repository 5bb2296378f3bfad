#pragma once
// Small helpers the Windows suites share.
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/tree.hpp"

namespace vdh::wintest {

inline std::filesystem::path self_exe() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return std::filesystem::path(std::wstring(buf, n));
}

// A fresh folder of its own under the temporary folder, removed with everything in it.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& prefix) {
    path = std::filesystem::temp_directory_path() /
           (prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { (void)platform::remove_tree(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace vdh::wintest
