// The shim on POSIX: descriptors, poll(), and a non-blocking pipe as the wake-up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "fakes/stream_shim.hpp"

namespace vdh::fakes::shim {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Owns one socket descriptor and closes it on destruction. read() and write() only call recv() and
// send() on it, so they can run on different threads.
class FdStream final : public Stream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  ~FdStream() override { ::close(fd_); }

  std::intptr_t wait_handle() override { return fd_; }

  // recv() returns 0 when the peer has closed or after shutdown(SHUT_RDWR). Any error other than
  // EINTR is also returned as 0, so callers see a failure as the end.
  std::size_t read(std::span<char> into) override {
    for (;;) {
      ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
      // send() may take only part of the bytes: 10000 bytes taken as 6000 and then 4000 leave the
      // loop after two rounds.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // A send that reports 0 bytes counts as a failure, so the loop cannot spin without making
      // progress.
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void end_writes() override { ::shutdown(fd_, SHUT_WR); }
  void hang_up() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

// file_ is empty for a TCP listener. For a local endpoint it holds the socket file that the
// destructor unlinks after closing.
class FdListener final : public Listener {
 public:
  FdListener(int fd, int port, std::filesystem::path file) : fd_(fd), port_(port), file_(std::move(file)) {}
  ~FdListener() override {
    ::close(fd_);
    if (!file_.empty()) ::unlink(file_.c_str());
  }

  std::intptr_t wait_handle() override { return fd_; }
  int port() const override { return port_; }

  std::unique_ptr<Stream> accept() override {
    // The listening descriptor is blocking, so this waits for a client unless wait() has already
    // reported one.
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<FdStream>(fd);
  }

 private:
  int fd_;
  int port_;
  std::filesystem::path file_;
};

class PipeWake final : public Wake {
 public:
  // Both ends are non-blocking. set() never blocks on a full pipe, and clear() stops as soon as
  // the pipe is empty.
  PipeWake() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for a wake-up");
  }
  ~PipeWake() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  std::intptr_t wait_handle() override { return fds_[0]; }
  // A full pipe is already set.
  void set() override {
    char b = 'w';
    (void)!::write(fds_[1], &b, 1);
  }
  // Drains every byte, 64 at a time, until read() reports empty (-1 with EAGAIN) or 0. Several
  // set() calls leave several bytes, and one clear() removes them all.
  void clear() override {
    char buf[64];
    while (::read(fds_[0], buf, sizeof buf) > 0) {
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace

std::unique_ptr<Listener> listen_tcp(int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  // SO_REUSEADDR lets the socket bind even while an earlier socket on the same address is still
  // closing.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  auto addr = loopback(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on loopback");
  }
  // Reads back the port the kernel picked for port 0.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return std::make_unique<FdListener>(fd, ntohs(addr.sin_port), std::filesystem::path());
}

std::unique_ptr<Listener> listen_local(const std::filesystem::path& endpoint) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = endpoint.native();
  // sun_path must hold the path and its terminating NUL, so a path exactly as long as sun_path is
  // rejected.
  if (fd < 0 || p.size() >= sizeof addr.sun_path) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error(fmt::format("no socket for {}", p));
  }
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  ::unlink(p.c_str());
  // bind() fails when a file already exists at the path, which is why the old socket file is
  // unlinked first. errno is saved before close() can overwrite it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    const int e = errno;
    ::close(fd);
    throw std::runtime_error(fmt::format("cannot listen on {}: {}", p, std::strerror(e)));
  }
  return std::make_unique<FdListener>(fd, 0, endpoint);
}

std::filesystem::path local_folder(const std::filesystem::path& temp_folder) { return temp_folder; }

// SOCK_NONBLOCK makes connect() return at once, usually with EINPROGRESS, instead of waiting for
// the handshake. The descriptor stays non-blocking for the stream's whole life.
std::unique_ptr<Stream> start_connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto addr = loopback(port);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return std::make_unique<FdStream>(fd);
}

void raise_listen_backlog(int port, int backlog) {
  rlimit lim{};
  // Scans descriptors below the soft open-file limit, capped at 65536.
  int max_fd = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536 ? static_cast<int>(lim.rlim_cur) : 65536;
  for (int fd = 0; fd < max_fd; ++fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // getsockname() fails on closed or non-socket descriptors, so those are skipped.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) continue;
    if (addr.sin_family != AF_INET || ntohs(addr.sin_port) != port) continue;
    int accepting = 0;
    socklen_t alen = sizeof accepting;
    // Accepted connections report the same local port as their listener. SO_ACCEPTCONN tells the
    // listening socket apart from them.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &alen) != 0 || !accepting) continue;
    ::listen(fd, backlog);  // a listening socket takes the new backlog as it is
    return;
  }
}

std::unique_ptr<Wake> make_wake() { return std::make_unique<PipeWake>(); }

// Polls each item's handle for POLLIN. poll() also sets POLLHUP and POLLERR in revents unasked, so
// a closed stream counts as ready. wait_handle() is called once, before the loop.
std::vector<bool> wait(const std::vector<Waitable*>& items, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (Waitable* w : items) fds.push_back({static_cast<int>(w->wait_handle()), POLLIN, 0});
  // The deadline is fixed once, so a restart after EINTR waits only for the time that is left.
  // ceil() rounds up, so 0.4 ms left waits 1 ms instead of returning early. A negative remainder
  // is clamped to 0, and poll(0) just checks readiness.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int ms = -1;
    if (timeout.count() >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    int r = ::poll(fds.data(), fds.size(), ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return {};
    std::vector<bool> ready;
    for (const pollfd& p : fds) ready.push_back(p.revents != 0);
    return ready;
  }
}

}  // namespace vdh::fakes::shim
