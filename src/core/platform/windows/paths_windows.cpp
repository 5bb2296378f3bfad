/*
 * Answers Windows path questions: the roaming AppData folder, the running program's file, and
 * tests and conversions of path text.
 */
#include <shlobj.h>
#include <windows.h>

#include "platform/paths.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

Result<std::filesystem::path> user_data_dir() {
  PWSTR folder = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(hr) || !folder) {
    // The string from SHGetKnownFolderPath must be freed even when the call fails.
    if (folder) CoTaskMemFree(folder);
    return fail(Error::framework("unknown path: no roaming application data folder"));
  }
  std::filesystem::path out(folder);
  CoTaskMemFree(folder);
  return out;
}

Result<std::filesystem::path> running_executable() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return fail(win::last_error());
    if (n < buf.size()) return std::filesystem::path(buf.substr(0, n));
    // A full buffer means the name was cut off, so the buffer doubles (260, 520, ...) and the call
    // repeats.
    buf.resize(buf.size() * 2);
  }
}

bool is_absolute_base(std::string_view text) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  // C:\x counts as absolute, but the drive-relative C:x and the rooted \x do not.
  if (text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
      text[1] == ':' && sep(text[2]))
    return true;
  // Network share (\\server\share), device (\\.\) and verbatim (\\?\) prefixes.
  return text.size() >= 2 && sep(text[0]) && sep(text[1]);
}

std::string folder_open_argument(std::string_view target) {
  std::string out(target);
  // C:/Games/x becomes C:\Games\x.
  for (auto& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace vdh::platform
