/*
 * Opens a C stdio stream through CreateFileW. The first letter of the fopen mode picks the access,
 * the creation disposition and the CRT flags. A '+' adds the other direction, and an 'x' makes
 * creation CREATE_NEW, for 'w' and 'a' only. The Windows handle is then wrapped as a CRT
 * descriptor, and that descriptor as a FILE*.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/c_file.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

// Through CreateFileW: the C runtime's own _wfopen knows neither "x" nor verbatim paths.
std::FILE* open_c_file(const std::filesystem::path& path, const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  const bool exclusive = std::strchr(mode, 'x') != nullptr;
  DWORD access = 0, disposition = 0;
  // Streams are binary and are not inherited by child processes.
  int flags = _O_BINARY | _O_NOINHERIT;
  std::string crt_mode;
  switch (mode[0]) {
    case 'r':
      access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
      disposition = OPEN_EXISTING;
      flags |= plus ? _O_RDWR : _O_RDONLY;
      crt_mode = plus ? "r+b" : "rb";
      break;
    case 'w':
      access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      disposition = exclusive ? CREATE_NEW : CREATE_ALWAYS;
      flags |= plus ? _O_RDWR : _O_WRONLY;
      crt_mode = plus ? "w+b" : "wb";
      break;
    case 'a':
      access = FILE_APPEND_DATA | (plus ? GENERIC_READ : 0);
      disposition = exclusive ? CREATE_NEW : OPEN_ALWAYS;
      flags |= _O_APPEND | (plus ? _O_RDWR : _O_WRONLY);
      crt_mode = plus ? "a+b" : "ab";
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  // Sharing read, write and delete lets other handles, and a rename or deletion, go ahead while
  // this one is open.
  HANDLE h = CreateFileW(win::verbatim(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // Only common failures get a matching errno; "wx" on an existing file, for example, gives
    // EEXIST, and anything else becomes EIO.
    errno = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? EEXIST
            : e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ENOENT
            : e == ERROR_ACCESS_DENIED ? EACCES
                                       : EIO;
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  // Until _open_osfhandle succeeds, the raw handle still has to be closed here.
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, crt_mode.c_str());
  // Once wrapped, closing the descriptor also closes the handle.
  if (!f) _close(fd);
  return f;
}

}  // namespace vdh::platform
