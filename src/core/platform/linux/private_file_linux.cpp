/*
 * Writes bytes to a new file, mode 0600, inside a fresh 0700 folder and returns the file's path.
 * remove_private_file deletes the file and then its parent folder, so it expects exactly the path
 * write_private_file returned.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/private_file.hpp"

namespace vdh::platform {

namespace fs = std::filesystem;

Result<fs::path> write_private_file(std::string_view name, std::string_view bytes) {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  // When no temp folder can be found, /tmp is used.
  if (ec) tmp = "/tmp";
  // mkdtemp makes the folder with mode 0700 under a name nobody could have taken before.
  std::string pattern = (tmp / "vdh-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return fail(Error::io_errno(errno));
  fs::path file = fs::path(pattern) / std::string(name);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // errno is saved before rmdir can change it.
    int err = errno;
    ::rmdir(pattern.c_str());
    return fail(Error::io_errno(err));
  }
  int err = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The first write error wins over a close error; on any error, the half-written file and its
  // folder are removed.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    remove_private_file(file);
    return fail(Error::io_errno(err));
  }
  return file;
}

void remove_private_file(const fs::path& file) {
  ::unlink(file.c_str());
  ::rmdir(file.parent_path().c_str());
}

}  // namespace vdh::platform
