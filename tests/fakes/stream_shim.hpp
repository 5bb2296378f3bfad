#pragma once
// The system calls under the stand-ins' line and frame protocols: a loopback TCP listener or
// a local endpoint (a socket file; a named pipe on Windows), the streams they accept, a
// wake-up another thread can set, and one wait over any of them. stream_shim_posix.cpp and
// stream_shim_windows.cpp hold the two sides; nothing above them knows which one it runs on.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vdh::fakes::shim {

// Something wait() watches.
class Waitable {
 public:
  virtual ~Waitable() = default;
  // What the side's wait blocks on: a descriptor, or an event HANDLE. A Windows stream
  // starts a read here, so that its event means data (or the end).
  virtual std::intptr_t wait_handle() = 0;
};

// A connection. Destroying it closes it. read() and write() may run on different threads.
class Stream : public Waitable {
 public:
  // Blocks until bytes arrive; 0 once the peer has closed, hang_up() was called, or it fails.
  virtual std::size_t read(std::span<char> into) = 0;
  // Every byte, or false (a peer that has gone is a failure, never a signal).
  virtual bool write(std::string_view bytes) = 0;
  // The peer reads what was written, then the end; reading goes on. A named pipe has no
  // half-close: its peer sees the end when the stream is destroyed.
  virtual void end_writes() = 0;
  // Ends both ways, from any thread: a blocked read() returns 0 and the peer sees the end
  // after what was written (through a named pipe once the stream is destroyed).
  virtual void hang_up() = 0;
};

class Listener : public Waitable {
 public:
  // The next connection; blocks until one comes (wait() first to not block). nullptr when
  // accepting fails.
  virtual std::unique_ptr<Stream> accept() = 0;
  // The TCP port; 0 for a local endpoint.
  virtual int port() const = 0;
};

// A TCP listener on 127.0.0.1 at a port the system picks. Throws std::runtime_error.
std::unique_ptr<Listener> listen_tcp(int backlog);
// A listener at `endpoint` (a path below local_folder()). A socket file left there is
// replaced; destroying the listener removes it. Throws std::runtime_error.
std::unique_ptr<Listener> listen_local(const std::filesystem::path& endpoint);
// Where local endpoints go for a test's temporary folder: the folder itself, or on Windows
// a pipe namespace named after it (\\.\pipe\<folder name>\).
std::filesystem::path local_folder(const std::filesystem::path& temp_folder);

// A connection to 127.0.0.1:`port`, begun but not waited for (one that a full accept queue
// holds back never completes). nullptr when no socket can be had.
std::unique_ptr<Stream> start_connect(int port);

// cpp-httplib 0.11 listens with a backlog of 5: a burst of parallel connects overflows it and
// the dropped ones wait a whole second for the SYN retransmission. This finds the process's
// listening socket on 127.0.0.1:`port` and listens again with a deeper backlog; call it after
// binding. On Windows it does nothing: that build sets CPPHTTPLIB_LISTEN_BACKLOG, and winsock
// cannot find a socket by its port.
void raise_listen_backlog(int port, int backlog = 1024);

// Stays set from set() (any thread) until clear().
class Wake : public Waitable {
 public:
  virtual void set() = 0;
  virtual void clear() = 0;
};
std::unique_ptr<Wake> make_wake();

// Blocks until at least one is ready (readable, closed, a connection waiting, set) or the
// time-out passes (negative: none). One flag each, all false after a time-out; empty when
// the wait itself fails.
std::vector<bool> wait(const std::vector<Waitable*>& items,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

// The next connection to `listener`, or nullptr once `stop` is set (or waiting fails).
inline std::unique_ptr<Stream> accept_until(Listener& listener, Wake& stop) {
  for (;;) {
    const std::vector<bool> ready = wait({&listener, &stop});
    if (ready.empty() || ready[1]) return nullptr;
    if (auto stream = listener.accept()) return stream;
  }
}

}  // namespace vdh::fakes::shim
