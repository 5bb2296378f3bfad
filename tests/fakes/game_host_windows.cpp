// The game host of game_host_posix.cpp on winsock. Closing the listening socket ends the
// acceptor's wait, so no wake-up is needed.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "fakes/game_host.hpp"

namespace vdh::fakes {

namespace {

// The class keeps ints; a SOCKET fits in one on every Windows there is.
SOCKET sock(int fd) { return static_cast<SOCKET>(fd); }

}  // namespace

GameHost::GameHost() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) throw std::runtime_error("game host: no winsock");
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("game host: no socket");
  listen_fd_ = static_cast<int>(s);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0)
    throw std::runtime_error("game host: cannot listen");
  // getsockname reports the port the system chose, since the bind asked for none.
  int len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Order matters. stopping_ is set and open connections are shut down under the lock, so each
// reader's recv returns. Closing the listener then ends the acceptor's accept. The acceptor is
// joined before readers_ is taken, so no reader can be added after the swap.
GameHost::~GameHost() {
  {
    std::lock_guard l(m_);
    stopping_ = true;
    for (auto& [id, fd] : fds_) ::shutdown(sock(fd), SD_BOTH);
  }
  ::closesocket(sock(listen_fd_));
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> readers;
  {
    std::lock_guard l(m_);
    readers.swap(readers_);
  }
  for (auto& t : readers) t.join();
  WSACleanup();
}

void GameHost::on_connect(OnConnect f) {
  std::lock_guard l(m_);
  on_connect_ = std::move(f);
}

void GameHost::on_close(OnClose f) {
  std::lock_guard l(m_);
  on_close_ = std::move(f);
}

// Each accepted socket gets the next id and its own reader thread. The lock is taken after accept
// returns, so stopping_ is checked on every wake-up, including the failure caused by closing the
// listener.
void GameHost::accept_loop() {
  for (;;) {
    SOCKET s = ::accept(sock(listen_fd_), nullptr, nullptr);
    std::lock_guard l(m_);
    if (stopping_) {
      if (s != INVALID_SOCKET) ::closesocket(s);
      return;
    }
    // A failed accept while still running is retried.
    if (s == INVALID_SOCKET) continue;
    int id = ++next_id_;
    int fd = static_cast<int>(s);
    fds_[id] = fd;
    readers_.emplace_back([this, id, fd] { read_loop(id, fd); });
  }
}

// Gathers bytes into lines until the first line starting with "hello"; lines before it are
// dropped. After that, data is still read but not parsed, and the loop only waits for the peer to
// close. For "hello 4321" the pid is 4321; text that is not a number leaves it 0.
void GameHost::read_loop(int id, int fd) {
  std::string buf;
  bool greeted = false;
  char chunk[512];
  for (;;) {
    int n = ::recv(sock(fd), chunk, sizeof chunk, 0);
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
      // The callback is copied under the lock and called outside it, so it may call send or other
      // members that lock m_.
      OnConnect f;
      {
        std::lock_guard l(m_);
        f = on_connect_;
      }
      if (f) f(id, pid);
    }
  }
  // The id leaves fds_ before its socket is closed, so send no longer finds it. on_close fires
  // only for connections that greeted, matching on_connect.
  OnClose f;
  {
    std::lock_guard l(m_);
    fds_.erase(id);
    f = on_close_;
  }
  ::closesocket(sock(fd));
  if (greeted && f) f(id);
}

// Returns true only when winsock took the whole line plus newline in one call. An unknown or
// already closed id gives false.
bool GameHost::send(int id, const std::string& line) {
  std::lock_guard l(m_);
  auto it = fds_.find(id);
  if (it == fds_.end()) return false;
  std::string bytes = line + "\n";
  return ::send(sock(it->second), bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

// Sends "end" and half-closes the sending side of each open connection. Readers keep running until
// the peer closes.
void GameHost::end_all() {
  std::lock_guard l(m_);
  for (auto& [id, fd] : fds_) {
    ::send(sock(fd), "end\n", 4, 0);
    ::shutdown(sock(fd), SD_SEND);
  }
}

std::vector<int> GameHost::connections() const {
  std::lock_guard l(m_);
  std::vector<int> out;
  for (auto& [id, fd] : fds_) out.push_back(id);
  return out;
}

}  // namespace vdh::fakes
