// The loopback ports of auth_tcp_targets.cpp on winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "fakes/auth_tcp_targets.hpp"

namespace vdh::fakes {

namespace {

// Initialises Winsock 2.2 and throws if that fails.
struct Winsock {
  Winsock() {
    WSADATA d;
    if (WSAStartup(MAKEWORD(2, 2), &d) != 0) throw std::runtime_error("WSAStartup failed");
  }
};

// A function-local static, so WSAStartup runs once per process on first use, and C++ makes that
// first initialisation thread-safe.
void ensure_winsock() { static Winsock w; }

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// The class keeps an int; a SOCKET fits in one on every Windows there is.
SOCKET sock(int fd) { return static_cast<SOCKET>(fd); }

// Shared by OpenPort and RawHttpRecorder. It listens on an ephemeral loopback port, writes the
// chosen port to `port` and returns the SOCKET narrowed to int for the classes' int fields.
int listen_on_loopback(int backlog, int& port) {
  ensure_winsock();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  auto addr = loopback(0);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, backlog) != 0) {
    ::closesocket(s);
    throw std::runtime_error("cannot listen on loopback");
  }
  int len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return static_cast<int>(s);
}

}  // namespace

OpenPort::OpenPort() : OpenPort(16) {}

OpenPort::OpenPort(int backlog) { fd_ = listen_on_loopback(backlog, port_); }

OpenPort::~OpenPort() {
  if (fd_ >= 0) ::closesocket(sock(fd_));
}

SilentPort::SilentPort() : OpenPort(0) {
  // Fill the accept queue with connections of our own; nothing ever accepts them.
  for (int i = 0; i < 4; ++i) {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) break;
    // FIONBIO makes connect return at once instead of waiting for the handshake against the full
    // queue.
    u_long nonblocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonblocking);
    auto addr = loopback(port_);
    ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.push_back(static_cast<int>(s));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the handshakes land
}

SilentPort::~SilentPort() {
  for (int fd : fillers_) ::closesocket(sock(fd));
}

// wake_[0] holds a loopback socket that the destructor connects to: select() waits on
// sockets only.
RawHttpRecorder::RawHttpRecorder() {
  fd_ = listen_on_loopback(16, port_);
  int wake_port = 0;
  // wake_[0] is a second listener with backlog 1; wake_[1] keeps its port number rather than a
  // socket, so the destructor knows where to connect.
  wake_[0] = listen_on_loopback(1, wake_port);
  wake_[1] = wake_port;
  thread_ = std::thread([this] { serve(); });
}

RawHttpRecorder::~RawHttpRecorder() {
  // Connecting to the wake listener makes it readable in select(), which is serve()'s signal to
  // return; the join waits for that before any socket is closed.
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  auto addr = loopback(wake_[1]);
  ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  thread_.join();
  ::closesocket(s);
  ::closesocket(sock(fd_));
  ::closesocket(sock(wake_[0]));
}

std::string RawHttpRecorder::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawHttpRecorder::request_lines() const {
  std::lock_guard l(m_);
  return lines_;
}

void RawHttpRecorder::serve() {
  for (;;) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(sock(fd_), &ready);
    FD_SET(sock(wake_[0]), &ready);
    // Winsock ignores select's first argument; with no timeout, a result of 0 or less is an error
    // and the loop retries.
    if (::select(0, &ready, nullptr, nullptr, nullptr) <= 0) continue;
    // The wake is checked first, so it wins over a pending client.
    if (FD_ISSET(sock(wake_[0]), &ready)) return;
    SOCKET conn = ::accept(sock(fd_), nullptr, nullptr);
    if (conn == INVALID_SOCKET) continue;
    std::string head;
    char buf[4096];
    // Only the request head is read, until the blank line or until the peer closes or fails.
    while (head.find("\r\n\r\n") == std::string::npos) {
      int n = ::recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard l(m_);
      lines_.push_back(head.substr(0, head.find("\r\n")));
    }
    static constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    ::send(conn, kAnswer, sizeof kAnswer - 1, 0);
    ::shutdown(conn, SD_SEND);
    ::closesocket(conn);
  }
}

}  // namespace vdh::fakes
