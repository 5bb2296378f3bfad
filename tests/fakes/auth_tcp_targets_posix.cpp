#include "fakes/auth_tcp_targets.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vdh::fakes {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

OpenPort::OpenPort() : OpenPort(16) {}

OpenPort::OpenPort(int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Throwing here leaves port_ unset, so no OpenPort object exists without a listening socket.
  if (fd_ < 0) throw std::runtime_error("socket failed");
  auto addr = loopback(0);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, backlog) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  // getsockname reads back the port the kernel chose, and ntohs turns it into host order, so port_
  // is the real port rather than the 0 that was bound.
  port_ = ntohs(addr.sin_port);
}

OpenPort::~OpenPort() {
  if (fd_ >= 0) ::close(fd_);
}

SilentPort::SilentPort() : OpenPort(0) {
  // Fill the accept queue (a backlog of 0 still holds one connection) with connections of
  // our own; nothing ever accepts them.
  for (int i = 0; i < 4; ++i) {
    // SOCK_NONBLOCK lets connect return at once with the handshake still in progress instead of
    // blocking on a full queue.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    auto addr = loopback(port_);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the handshakes land
}

SilentPort::~SilentPort() {
  for (int fd : fillers_) ::close(fd);
}

RawHttpRecorder::RawHttpRecorder() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto addr = loopback(0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The thread starts only after fd_ and the pipe exist, since serve() uses both.
  thread_ = std::thread([this] { serve(); });
}

RawHttpRecorder::~RawHttpRecorder() {
  char c = 0;
  (void)!::write(wake_[1], &c, 1);
  thread_.join();
  ::close(fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string RawHttpRecorder::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawHttpRecorder::request_lines() const {
  // Returns a copy taken under m_ because serve() appends from its own thread.
  std::lock_guard l(m_);
  return lines_;
}

void RawHttpRecorder::serve() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Errors such as EINTR just retry the wait.
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before the listener, so a pending wake ends the loop even when a client is also
    // waiting.
    if (fds[1].revents) return;
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    std::string head;
    char buf[4096];
    // Reads only up to the blank line ending the headers, or until the peer closes or fails; e.g.
    // "GET /x HTTP/1.1\r\nHost: a\r\n\r\n" is recorded as "GET /x HTTP/1.1".
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard l(m_);
      // With no CRLF at all, find gives npos and the whole head is kept, which is empty if nothing
      // was read.
      lines_.push_back(head.substr(0, head.find("\r\n")));
    }
    // The "- 1" drops the terminating NUL; Content-Length 2 matches the "{}" body, and Connection:
    // close marks the end of the exchange.
    static constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    (void)!::write(conn, kAnswer, sizeof kAnswer - 1);
    ::close(conn);
  }
}

}  // namespace vdh::fakes
