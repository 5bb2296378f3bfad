/*
 * Linux side of waiting: an eventfd is the wake-up, and poll watches any mix of descriptors. There
 * is one pollfd per entry in input order, so the returned flags line up index for index with the
 * caller's list.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fd_wait.hpp"

namespace vdh::platform {

namespace {

class LinuxWakeFd final : public WakeFd {
 public:
  explicit LinuxWakeFd(int fd) : fd_(fd) {}
  ~LinuxWakeFd() override { ::close(fd_); }
  Waitable handle() const override { return fd_; }
  void wake() override {
    std::uint64_t one = 1;
    // Adding 1 to the eventfd counter makes the descriptor readable; a write interrupted by a
    // signal is retried.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<WakeFd>> WakeFd::create() {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return fail(Error::io_errno(errno));
  return std::unique_ptr<WakeFd>(new LinuxWakeFd(fd));
}

Result<std::vector<bool>> wait_readable(const std::vector<Waitable>& fds, std::chrono::milliseconds timeout) {
  std::vector<pollfd> polled;
  polled.reserve(fds.size());
  // poll skips a negative descriptor, which kNoWaitable is.
  for (Waitable fd : fds) polled.push_back({static_cast<int>(fd), POLLIN, 0});
  int ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int n;
  while ((n = ::poll(polled.data(), polled.size(), ms)) < 0 && errno == EINTR) {
  }
  if (n < 0) return fail(Error::io_errno(errno));
  std::vector<bool> ready(fds.size(), false);
  // Hang-up and error count as ready, so a closed pipe wakes the caller; a skipped negative entry
  // keeps revents 0 and stays false.
  for (std::size_t i = 0; i < polled.size(); ++i) ready[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return ready;
}

}  // namespace vdh::platform
