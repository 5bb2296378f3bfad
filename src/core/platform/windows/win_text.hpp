#pragma once
// Shared by the Windows side of the platform layer only: UTF-8 <-> UTF-16, the last error as
// an Error, and the verbatim form of a path that lifts the 260-character limit.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "util/error.hpp"

namespace vdh::platform::win {

inline std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

inline std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

inline Error error_from(DWORD code) {
  return Error::io(std::error_code(static_cast<int>(code), std::system_category()));
}
inline Error last_error() { return error_from(GetLastError()); }

// "\\?\C:\..." or "\\?\UNC\server\..." for an absolute path; others stay as they are.
inline std::wstring verbatim(const std::filesystem::path& path) {
  std::wstring p = path.native();
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  if (p.starts_with(LR"(\\?\)") || p.starts_with(LR"(\\.\)")) return p;
  if (p.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + p.substr(2);
  if (p.size() >= 3 && p[1] == L':' && p[2] == L'\\') return LR"(\\?\)" + p;
  return p;
}

// Closes a HANDLE on scope exit.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (h_) CloseHandle(h_);
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace vdh::platform::win
