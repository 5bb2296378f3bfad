/*
 * Connects to the desktop client's Unix-domain IPC socket and wraps it. connect_discord walks each
 * search folder and, within it, discord-ipc-0 to 9, calling connect_one, which also turns away a
 * peer run by another user. The first accepted descriptor goes into UnixIpcSocket. That object
 * owns the descriptor, closes it when destroyed and remembers end of stream in closed_.
 */
#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ipc_socket.hpp"

namespace vdh::platform {

namespace {

class UnixIpcSocket final : public IpcSocket {
 public:
  explicit UnixIpcSocket(int fd) : fd_(fd) {}
  ~UnixIpcSocket() override { ::close(fd_); }
  UnixIpcSocket(const UnixIpcSocket&) = delete;
  UnixIpcSocket& operator=(const UnixIpcSocket&) = delete;

  Result<void> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL: Discord quitting must not raise SIGPIPE in the launcher.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(Error::io_errno(errno));
      }
      // send may take only part of the bytes; the rest goes out on the next pass.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  Result<std::size_t> read_some(std::span<char> buffer, std::chrono::milliseconds timeout) override {
    if (closed_ || buffer.empty()) return 0;
    pollfd p{fd_, POLLIN, 0};
    // Waits at most a minute and never a negative time: 90000 ms becomes 60000, and -5 becomes 0.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 60'000);
    int r;
    do {
      r = ::poll(&p, 1, static_cast<int>(ms));
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail(Error::io_errno(errno));
    if (r == 0) return 0;
    ssize_t n;
    do {
      // MSG_DONTWAIT keeps recv from blocking if data announced by poll is gone; that case reads
      // as EAGAIN and returns 0.
      n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      return fail(Error::io_errno(errno));
    }
    // Zero bytes into a non-empty buffer means the peer closed; later calls return 0 at once.
    if (n == 0) closed_ = true;
    return static_cast<std::size_t>(n);
  }

  bool closed() const override { return closed_; }

 private:
  int fd_;
  bool closed_ = false;
};

// Only a peer running as this user may receive the activity: /tmp is shared.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A peer whose credentials cannot be read is treated as another user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

Result<int> connect_one(const std::filesystem::path& path) {
  const std::string& text = path.native();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path and its closing NUL, so a path as long as the array is refused.
  if (text.size() >= sizeof addr.sun_path) return fail(Error::io_errno(ENAMETOOLONG));
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(Error::io_errno(errno));
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    // errno is saved before close, which may change it.
    int err = errno;
    ::close(fd);
    return fail(Error::io_errno(err));
  }
  if (!peer_is_same_user(fd)) {
    ::close(fd);
    return fail(Error::io_errno(EACCES));
  }
  return fd;
}

}  // namespace

std::vector<std::filesystem::path> discord_ipc_folders() {
  std::vector<std::filesystem::path> out;
  // Keeps the first occurrence only, so TMPDIR=/tmp adds /tmp once, in TMPDIR's place.
  auto add = [&out](const std::filesystem::path& p) {
    for (const auto& q : out)
      if (q == p) return;
    out.push_back(p);
  };
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const char* v = std::getenv(name);
    if (v && *v) add(v);
  }
  add("/tmp");
  return out;
}

Result<std::unique_ptr<IpcSocket>> IpcSocket::connect_discord(const std::vector<std::filesystem::path>& folders) {
  const auto search = folders.empty() ? discord_ipc_folders() : folders;
  // Each failed attempt replaces this, and the search always holds a folder, so the error returned
  // is the one from discord-ipc-9 in the last folder.
  Error last = Error::io_errno(ENOENT);
  for (const auto& folder : search) {
    for (int n = 0; n < 10; ++n) {
      auto fd = connect_one(folder / fmt::format("discord-ipc-{}", n));
      if (fd) return std::make_unique<UnixIpcSocket>(*fd);
      last = fd.error();
    }
  }
  return fail(std::move(last));
}

int own_process_id() { return static_cast<int>(::getpid()); }

}  // namespace vdh::platform
