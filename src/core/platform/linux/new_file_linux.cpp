/*
 * Creates a file only where nothing is left at the path. create first unlinks what was there, then
 * opens with O_EXCL and O_NOFOLLOW, so anything put back in between makes the open fail instead of
 * being followed. LinuxNewFile owns the descriptor; close releases it early and reports errors
 * that the destructor would drop.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/new_file.hpp"

namespace vdh::platform {

namespace {

class LinuxNewFile final : public NewFile {
 public:
  explicit LinuxNewFile(int fd) : fd_(fd) {}
  ~LinuxNewFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<void> write(std::string_view bytes) override {
    if (fd_ < 0) return fail(Error::io_errno(EBADF));
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(Error::io_errno(errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // fd_ is cleared before closing, so a second close or the destructor does nothing; an EINTR from
  // close is taken as success.
  Result<void> close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd < 0) return {};
    if (::close(fd) != 0 && errno != EINTR) return fail(Error::io_errno(errno));
    return {};
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<NewFile>> NewFile::create(const std::filesystem::path& path) {
  // unlink removes a link itself, never its target; a folder stays and makes the open fail.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
    return fail(Error::io_errno(errno));
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(Error::io_errno(errno));
  return std::unique_ptr<NewFile>(new LinuxNewFile(fd));
}

}  // namespace vdh::platform
