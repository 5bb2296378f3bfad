#pragma once
// Loopback TCP ports for the latency probe: one that accepts, one that never answers.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/stream_shim.hpp"

namespace vdh::fakes {

// A listening socket on 127.0.0.1; the kernel completes connections without anyone accepting.
class OpenPort {
 public:
  OpenPort();
  ~OpenPort();
  OpenPort(const OpenPort&) = delete;
  OpenPort& operator=(const OpenPort&) = delete;
  int port() const { return port_; }

 protected:
  explicit OpenPort(int backlog);
  std::unique_ptr<shim::Listener> listener_;
  int port_ = 0;
};

// A listener whose accept queue is full: the kernel drops further connection attempts
// silently, so a connect neither succeeds nor is refused until it gives up.
class SilentPort : public OpenPort {
 public:
  SilentPort();
  ~SilentPort();

 private:
  std::vector<std::unique_ptr<shim::Stream>> fillers_;
};

// A plain-HTTP loopback listener that records each request head as it arrived on the wire
// (method and target byte for byte, which an HTTP server library may refuse or rewrite) and
// answers 200 with "{}".
class RawHttpRecorder {
 public:
  RawHttpRecorder();
  ~RawHttpRecorder();
  RawHttpRecorder(const RawHttpRecorder&) = delete;
  RawHttpRecorder& operator=(const RawHttpRecorder&) = delete;
  // http://127.0.0.1:{port}
  std::string base_url() const;
  // The request lines ("GET /x HTTP/1.1") received so far.
  std::vector<std::string> request_lines() const;

 private:
  void serve();
  std::unique_ptr<shim::Listener> listener_;
  std::unique_ptr<shim::Wake> wake_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace vdh::fakes
