/*
 * Writes a file into a freshly made, randomly named folder under the user's temporary folder, and
 * removes both again later. The folder and the file are each created only if absent, so nothing
 * already there is reused. Any failure after the folder exists removes what was made.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <string>

#include "platform/private_file.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

namespace fs = std::filesystem;

// The user's temporary folder is the user's own under the profile's inherited ACL; a folder
// under a random name that CreateDirectoryW made fresh cannot have been prepared by anybody.
Result<fs::path> write_private_file(std::string_view name, std::string_view bytes) {
  wchar_t tmp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  // GetTempPathW answers a length above the buffer size when the path does not fit.
  if (n == 0 || n > MAX_PATH) return fail(win::last_error());
  fs::path folder;
  for (int attempt = 0;; ++attempt) {
    unsigned char random[6];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
      return fail(win::error_from(ERROR_GEN_FAILURE));
    // Six random bytes make twelve hex digits after vdh-.
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L"vdh-%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3],
                  random[4], random[5]);
    folder = fs::path(std::wstring(tmp, n)) / suffix;
    if (CreateDirectoryW(win::verbatim(folder).c_str(), nullptr)) break;
    // A name already taken is retried with new random bytes, nine tries in all.
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt >= 8) return fail(win::last_error());
  }
  fs::path file = folder / fs::path(win::widen(name));
  HANDLE h = CreateFileW(win::verbatim(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Error e = win::last_error();
    RemoveDirectoryW(win::verbatim(folder).c_str());
    return fail(std::move(e));
  }
  DWORD err = 0;
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) {
      err = GetLastError();
      break;
    }
    bytes.remove_prefix(written);
  }
  // A close failure counts only when no write failed before it.
  if (!CloseHandle(h) && err == 0) err = GetLastError();
  if (err != 0) {
    remove_private_file(file);
    return fail(win::error_from(err));
  }
  return file;
}

void remove_private_file(const fs::path& file) {
  DeleteFileW(win::verbatim(file).c_str());
  // Failures are ignored; RemoveDirectoryW removes only an empty folder.
  RemoveDirectoryW(win::verbatim(file.parent_path()).c_str());
}

}  // namespace vdh::platform
