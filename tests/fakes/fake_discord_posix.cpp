// The stand-in's transport on POSIX: an AF_UNIX socket file, one poll() loop.
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "fakes/fake_discord.hpp"

namespace vdh::fakes {

// Holds the POSIX handles: the listening socket, and a pipe whose read end wakes poll().
struct FakeDiscord::Os {
  int listen_fd = -1;
  int wake[2] = {-1, -1};
};

// On POSIX the socket files go straight into the temporary folder.
std::filesystem::path discord_folder(const std::filesystem::path& temp_folder) { return temp_folder; }

FakeDiscord::FakeDiscord(std::filesystem::path folder, int index)
    : path_(std::move(folder) / fmt::format("discord-ipc-{}", index)) {
  start();
}

FakeDiscord::~FakeDiscord() { stop(); }

void FakeDiscord::start() {
  if (running_) return;
  os_ = std::make_unique<Os>();
  int& listen_fd = os_->listen_fd;
  listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path_.native();
  // sun_path must hold the path plus its terminating NUL, so a path as long as the buffer is
  // refused; e.g. with a 108-byte sun_path, at most 107 characters fit.
  if (listen_fd < 0 || p.size() >= sizeof addr.sun_path) throw std::runtime_error("fake discord: no socket");
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  ::unlink(p.c_str());
  // bind fails if a file already exists at the path, which is why any stale socket file is
  // unlinked just before.
  if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd, 8) != 0)
    throw std::runtime_error(fmt::format("fake discord: cannot listen on {}: {}", p, std::strerror(errno)));
  if (::pipe2(os_->wake, O_CLOEXEC) != 0) throw std::runtime_error("fake discord: no pipe");
  {
    std::lock_guard lock(m_);
    running_ = true;
  }
  thread_ = std::thread([this] { run(); });
}

void FakeDiscord::stop() {
  {
    std::lock_guard lock(m_);
    if (!running_) return;
    running_ = false;
  }
  wake_loop();
  thread_.join();
  // Connections are keyed by their descriptor, and each one is closed here because close_conn only
  // shuts it down.
  for (auto& [fd, c] : conns_) ::close(fd);
  conns_.clear();
  ::close(os_->listen_fd);
  ::close(os_->wake[0]);
  ::close(os_->wake[1]);
  ::unlink(path_.c_str());
  {
    std::lock_guard lock(m_);
    open_ = 0;
  }
  cv_.notify_all();
}

void FakeDiscord::wake_loop() {
  char b = 'w';
  (void)!::write(os_->wake[1], &b, 1);
}

void FakeDiscord::send_bytes(int fd, const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a gone peer fail instead of raising SIGPIPE. The loop continues
    // after partial sends and EINTR, and stops silently on any other error or on 0.
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    off += static_cast<std::size_t>(n);
  }
}

void FakeDiscord::close_conn(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end() || it->second.fd < 0) return;
  ::shutdown(fd, SHUT_RDWR);
  // Shutdown instead of close keeps the descriptor allocated, so accept4 cannot hand out the same
  // number while the entry is still in conns_.
  it->second.fd = -1;  // removed by the loop
  {
    std::lock_guard lock(m_);
    --open_;
  }
  cv_.notify_all();
}

void FakeDiscord::run() {
  for (;;) {
    std::vector<pollfd> fds{{os_->wake[0], POLLIN, 0}, {os_->listen_fd, POLLIN, 0}};
    for (auto& [fd, c] : conns_) fds.push_back({fd, POLLIN, 0});
    // Waits without a timeout; EINTR retries, and any other error ends the thread.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      // One read drains up to 64 wake bytes, so several send_to_all calls close together cost one
      // pass.
      char buf[64];
      (void)!::read(os_->wake[0], buf, sizeof buf);
      std::vector<std::pair<std::uint32_t, std::string>> out;
      {
        std::lock_guard lock(m_);
        if (!running_) return;
        out.swap(outbox_);
      }
      for (auto& [op, body] : out)
        for (auto& [fd, c] : conns_)
          if (c.fd >= 0) write_frame(fd, op, body);
    }
    if (fds[1].revents & POLLIN) {
      int fd = ::accept4(os_->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard lock(m_);
        conns_[fd] = Conn{fd, ++accepted_, {}};
        ++open_;
      }
      cv_.notify_all();
    }
    // POLLHUP and POLLERR also lead to recv, whose result of 0 or less then closes the connection.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      auto it = conns_.find(fds[i].fd);
      if (it == conns_.end() || it->second.fd < 0) continue;
      Conn& c = it->second;
      char buf[4096];
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n <= 0) {
        close_conn(c.fd);
        continue;
      }
      consume(c, buf, static_cast<std::size_t>(n));
    }
    // The deferred close: the descriptor is released here and the entry removed.
    for (auto it = conns_.begin(); it != conns_.end();) {
      if (it->second.fd < 0) {
        ::close(it->first);
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace vdh::fakes
