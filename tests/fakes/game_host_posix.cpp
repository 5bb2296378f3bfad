/*
 * Gives GameHost its behaviour on plain POSIX sockets: a listener socket, a pipe whose write end
 * wakes the acceptor's poll, and a map from connection id to file descriptor guarded by m_. Each
 * reader reports the first "hello <pid>" line through on_connect and the hang-up through on_close,
 * and send and end_all write under the same lock.
 */
#include "fakes/game_host.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vdh::fakes {

GameHost::GameHost() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("game host: no socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
  // back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("game host: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("game host: no pipe");
  acceptor_ = std::thread([this] { accept_loop(); });
}

GameHost::~GameHost() {
  {
    std::lock_guard l(m_);
    stopping_ = true;
    // Shutting each socket down makes its reader's blocked read return 0, so every reader ends.
    for (auto& [id, fd] : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  char c = 1;
  (void)!::write(wake_[1], &c, 1);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> readers;
  {
    std::lock_guard l(m_);
    readers.swap(readers_);
  }
  for (auto& t : readers) t.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void GameHost::on_connect(OnConnect f) {
  std::lock_guard l(m_);
  on_connect_ = std::move(f);
}

void GameHost::on_close(OnClose f) {
  std::lock_guard l(m_);
  on_close_ = std::move(f);
}

void GameHost::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    // The wake is checked first, so a connection arriving together with it is left unaccepted.
    if (p[1].revents) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard l(m_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    int id = ++next_id_;
    fds_[id] = fd;
    readers_.emplace_back([this, id, fd] { read_loop(id, fd); });
  }
}

void GameHost::read_loop(int id, int fd) {
  std::string buf;
  bool greeted = false;
  char chunk[512];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
    std::size_t nl;
    while (!greeted && (nl = buf.find('\n')) != std::string::npos) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (!line.starts_with("hello")) continue;
      greeted = true;
      long pid = 0;
      try {
        pid = std::stol(line.substr(5));
      } catch (...) {
      }
      OnConnect f;
      {
        std::lock_guard l(m_);
        f = on_connect_;
      }
      if (f) f(id, pid);
    }
  }
  OnClose f;
  {
    std::lock_guard l(m_);
    // The id leaves the map before close, so send, which looks ids up under the same lock, never
    // writes to a closed descriptor whose number may be reused.
    fds_.erase(id);
    f = on_close_;
  }
  ::close(fd);
  if (greeted && f) f(id);
}

bool GameHost::send(int id, const std::string& line) {
  std::lock_guard l(m_);
  auto it = fds_.find(id);
  if (it == fds_.end()) return false;
  std::string bytes = line + "\n";
  // A partial send counts as failure; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
  return ::send(it->second, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void GameHost::end_all() {
  std::lock_guard l(m_);
  // After "end" the write side is shut, so the game sees end of input while its reader keeps
  // reading until the game closes.
  for (auto& [id, fd] : fds_) {
    (void)!::send(fd, "end\n", 4, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
  }
}

std::vector<int> GameHost::connections() const {
  std::lock_guard l(m_);
  std::vector<int> out;
  for (auto& [id, fd] : fds_) out.push_back(id);
  return out;
}

}  // namespace vdh::fakes
