/*
 * Provides loopback TCP targets for tests. OpenPort listens with a chosen backlog and reports its
 * port. SilentPort fills that backlog with its own never-accepted connections. RawHttpRecorder
 * runs one thread that reads each request head, keeps its first line under a mutex and sends a
 * fixed 200 answer.
 */
#include "fakes/auth_tcp_targets.hpp"

#include <chrono>

namespace vdh::fakes {

OpenPort::OpenPort() : OpenPort(16) {}

OpenPort::OpenPort(int backlog) : listener_(shim::listen_tcp(backlog)), port_(listener_->port()) {}

OpenPort::~OpenPort() = default;

SilentPort::SilentPort() : OpenPort(0) {
  // Fill the accept queue (a backlog of 0 still holds one connection) with connections of
  // our own; nothing ever accepts them.
  for (int i = 0; i < 4; ++i) {
    auto filler = shim::start_connect(port_);
    if (!filler) break;
    // The fillers stay owned until destruction, so the queue stays full for the object's lifetime.
    fillers_.push_back(std::move(filler));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the handshakes land
}

SilentPort::~SilentPort() = default;

RawHttpRecorder::RawHttpRecorder()
    : listener_(shim::listen_tcp(16)), wake_(shim::make_wake()), port_(listener_->port()) {
  thread_ = std::thread([this] { serve(); });
}

RawHttpRecorder::~RawHttpRecorder() {
  // Waking ends accept_until, which ends serve's loop, so the join cannot block.
  wake_->set();
  thread_.join();
}

std::string RawHttpRecorder::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawHttpRecorder::request_lines() const {
  std::lock_guard l(m_);
  return lines_;
}

void RawHttpRecorder::serve() {
  while (auto conn = shim::accept_until(*listener_, *wake_)) {
    std::string head;
    char buf[4096];
    // Reads stop at the blank line ending the head, or when the peer stops sending; any body is
    // never read.
    while (head.find("\r\n\r\n") == std::string::npos) {
      std::size_t n = conn->read(buf);
      if (n == 0) break;
      head.append(buf, n);
    }
    {
      std::lock_guard l(m_);
      // Without a CRLF, find gives npos and the whole partial head is kept.
      lines_.push_back(head.substr(0, head.find("\r\n")));
    }
    conn->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    conn->end_writes();
  }
}

}  // namespace vdh::fakes
