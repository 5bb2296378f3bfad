// The shim on Windows: everything carries an event that WaitForMultipleObjects watches.
// Sockets and pipe instances are read overlapped, so that a stream's event can mean data: a
// read stays in flight until it completes, and its bytes wait for the next read().
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "fakes/stream_shim.hpp"

namespace vdh::fakes::shim {

namespace {

// A function-local static runs WSAStartup once per process. If the lambda throws, the static stays
// uninitialised and the next call tries again.
void ensure_winsock() {
  static const bool started = [] {
    WSADATA d;
    if (WSAStartup(MAKEWORD(2, 2), &d) != 0) throw std::runtime_error("no winsock");
    return true;
  }();
  (void)started;
}

HANDLE new_event() {
  // Every event is manual-reset and starts unset. It stays signalled until reset, so wait() can
  // probe each handle after WaitForMultipleObjects without consuming its signal.
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!e) throw std::runtime_error("no event");
  return e;
}

std::intptr_t as_waitable(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A connected socket or pipe instance. Reads happen on one thread; hang_up() may come from
// another, so it only signals and leaves the read in flight to the reader.
class OverlappedStream final : public Stream {
 public:
  OverlappedStream(HANDLE h, bool socket) : h_(h), socket_(socket), read_ev_(new_event()), hung_ev_(new_event()) {}
  // Cancels and waits out any read in flight before closing, because the system writes into
  // read_ov_ and buf_ until that read finishes.
  ~OverlappedStream() override {
    cancel_read();
    if (socket_)
      ::closesocket(sock());
    else
      CloseHandle(h_);  // not DisconnectNamedPipe: the client may still read what was written
    CloseHandle(read_ev_);
    CloseHandle(hung_ev_);
  }

  // Once hung, returns the hang-up event so that wait() reports the stream at once. Otherwise it
  // makes sure a read is in flight. When none is pending, because bytes are staged or the end was
  // seen, it sets the read event itself so that wait() does not block.
  std::intptr_t wait_handle() override {
    if (hung()) return as_waitable(hung_ev_);
    start_read();
    if (!pending_) SetEvent(read_ev_);  // staged bytes or the end are there already
    return as_waitable(read_ev_);
  }

  // Staged bytes are served first. Only when none are staged and the end has not been seen does it
  // start a read or block on one.
  std::size_t read(std::span<char> into) override {
    if (staged_.empty() && !closed_) {
      if (hung()) {
        cancel_read();
        return 0;
      }
      start_read();
      if (pending_) {
        HANDLE both[2] = {read_ev_, hung_ev_};
        // Only WAIT_OBJECT_0, the read event, means data. The hang-up event (WAIT_OBJECT_0 + 1) or
        // a failed wait cancels the read and returns 0.
        if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
          cancel_read();
          return 0;
        }
        finish_read();
      }
    }
    // Hands out at most into.size() bytes and keeps the rest staged: with 4096 staged and 1000
    // asked for, 1000 are returned and 3096 wait.
    const std::size_t n = std::min(staged_.size(), into.size());
    std::copy_n(staged_.data(), n, into.data());
    staged_.erase(0, n);
    return n;
  }

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      OVERLAPPED ov{};
      // Each piece gets its own event, closed after its completion has been waited for.
      ov.hEvent = new_event();
      // Each piece is capped at 1 << 20 = 1048576 bytes, so its length fits a DWORD. Larger writes
      // loop.
      const DWORD len = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      DWORD n = 0;
      bool ok;
      if (socket_) {
        WSABUF b{len, const_cast<char*>(bytes.data())};
        DWORD flags = 0;
        // A return of 0 or WSA_IO_PENDING both mean the send started. Waiting with TRUE then
        // blocks until it completes, so write() returns only once the bytes went out.
        ok = ::WSASend(sock(), &b, 1, nullptr, 0, &ov, nullptr) == 0 || WSAGetLastError() == WSA_IO_PENDING;
        ok = ok && WSAGetOverlappedResult(sock(), &ov, &n, TRUE, &flags);
      } else {
        ok = WriteFile(h_, bytes.data(), len, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING;
        ok = ok && GetOverlappedResult(h_, &ov, &n, TRUE);
      }
      CloseHandle(ov.hEvent);
      if (!ok || n == 0) return false;
      bytes.remove_prefix(n);
    }
    return true;
  }

  // A named pipe has no half-close, so for a pipe this does nothing.
  void end_writes() override {
    if (socket_) ::shutdown(sock(), SD_SEND);
  }

  // shutdown() ends a socket both ways. The event wakes a read() blocked in
  // WaitForMultipleObjects, and that reader cancels its own read.
  void hang_up() override {
    if (socket_) ::shutdown(sock(), SD_BOTH);
    SetEvent(hung_ev_);
  }

 private:
  SOCKET sock() const { return reinterpret_cast<SOCKET>(h_); }
  bool hung() const { return WaitForSingleObject(hung_ev_, 0) == WAIT_OBJECT_0; }

  // Starts a read unless one is in flight or its outcome has not been taken yet.
  void start_read() {
    // At most one overlapped read is ever in flight. None is started while staged bytes or the
    // seen end are still waiting to be taken.
    if (pending_ || closed_ || !staged_.empty()) return;
    read_ov_ = OVERLAPPED{};
    read_ov_.hEvent = read_ev_;
    // The event is reset before the read is issued, so a signal that wait_handle() set earlier
    // cannot pass for this read's completion.
    ResetEvent(read_ev_);
    bool ok;
    if (socket_) {
      WSABUF b{sizeof buf_, buf_};
      DWORD flags = 0;
      ok = ::WSARecv(sock(), &b, 1, nullptr, &flags, &read_ov_, nullptr) == 0 || WSAGetLastError() == WSA_IO_PENDING;
    } else {
      ok = ReadFile(h_, buf_, sizeof buf_, nullptr, &read_ov_) || GetLastError() == ERROR_IO_PENDING;
    }
    if (ok)
      pending_ = true;
    else
      closed_ = true;  // a closed peer reads as one of several errors: all of them are the end
  }

  // The read in flight has completed (its event is set).
  void finish_read() {
    // The read's event is already set, so waiting with FALSE is enough. A failure or 0 bytes marks
    // the end.
    DWORD n = 0;
    DWORD flags = 0;
    const bool ok = socket_ ? WSAGetOverlappedResult(sock(), &read_ov_, &n, FALSE, &flags)
                            : GetOverlappedResult(h_, &read_ov_, &n, FALSE);
    pending_ = false;
    if (!ok || n == 0)
      closed_ = true;
    else
      staged_.assign(buf_, n);
  }

  // CancelIoEx stops the read, and waiting with TRUE lets it finish before read_ov_ and buf_ are
  // reused. The outcome it reports is not kept.
  void cancel_read() {
    if (!pending_) return;
    CancelIoEx(h_, &read_ov_);
    DWORD n = 0;
    DWORD flags = 0;
    if (socket_)
      WSAGetOverlappedResult(sock(), &read_ov_, &n, TRUE, &flags);
    else
      GetOverlappedResult(h_, &read_ov_, &n, TRUE);
    pending_ = false;
  }

  HANDLE h_;
  bool socket_;
  HANDLE read_ev_;
  HANDLE hung_ev_;
  OVERLAPPED read_ov_{};
  bool pending_ = false;
  bool closed_ = false;
  // One read brings at most 4096 bytes.
  char buf_[4096];
  // Bytes from a completed read that read() has not handed out yet.
  std::string staged_;
};

std::unique_ptr<Stream> socket_stream(SOCKET s) {
  return std::make_unique<OverlappedStream>(reinterpret_cast<HANDLE>(s), true);
}

class TcpListener final : public Listener {
 public:
  // select() must be called after construction before the listener is waited on.
  TcpListener(SOCKET s, int port) : s_(s), port_(port), ev_(new_event()) {}
  ~TcpListener() override {
    ::closesocket(s_);
    CloseHandle(ev_);
  }
  void select() {
    // WSAEventSelect also switches the socket to non-blocking mode, which is why accept() can fail
    // with WSAEWOULDBLOCK.
    if (WSAEventSelect(s_, ev_, FD_ACCEPT) != 0) throw std::runtime_error("cannot watch the listener");
  }

  std::intptr_t wait_handle() override { return as_waitable(ev_); }
  int port() const override { return port_; }

  std::unique_ptr<Stream> accept() override {
    for (;;) {
      WSANETWORKEVENTS seen;
      WSAEnumNetworkEvents(s_, ev_, &seen);  // resets the event; accept() lets the next one set it
      SOCKET c = ::accept(s_, nullptr, nullptr);
      if (c != INVALID_SOCKET) {
        // An accepted socket inherits the listener's event selection and non-blocking mode.
        WSAEventSelect(c, nullptr, 0);
        // Sets the accepted socket back to blocking mode.
        u_long nonblocking = 0;
        ::ioctlsocket(c, FIONBIO, &nonblocking);
        return socket_stream(c);
      }
      // WSAEWOULDBLOCK means no client is queued, so the loop waits for the next FD_ACCEPT. Any
      // other error returns nullptr.
      if (WSAGetLastError() != WSAEWOULDBLOCK) return nullptr;
      WaitForSingleObject(ev_, INFINITE);
    }
  }

 private:
  SOCKET s_;
  int port_;
  HANDLE ev_;
};

// One instance of the pipe always waits for the next client; accept() hands it over and
// makes the next.
class PipeListener final : public Listener {
 public:
  // listen() must be called after construction to create the first instance.
  explicit PipeListener(std::filesystem::path name) : name_(std::move(name)), ev_(new_event()) {}
  ~PipeListener() override {
    drop();
    CloseHandle(ev_);
  }

  void listen() {
    // PIPE_UNLIMITED_INSTANCES lets accept() create a new instance under the same name while
    // earlier ones are still in use. Buffers are 64 KiB each way, and remote clients are refused.
    h_ = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 64 * 1024, 64 * 1024, 0, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) throw std::runtime_error(fmt::format("cannot create the pipe ({})", GetLastError()));
    ov_ = OVERLAPPED{};
    ov_.hEvent = ev_;
    ResetEvent(ev_);
    // An overlapped connect that succeeds at once still sets the event, so wait() sees the waiting
    // client.
    if (ConnectNamedPipe(h_, &ov_)) {
      SetEvent(ev_);
    } else if (DWORD e = GetLastError(); e == ERROR_PIPE_CONNECTED) {
      SetEvent(ev_);  // the client came between creating and connecting
    } else if (e == ERROR_IO_PENDING) {
      pending_ = true;
    } else {
      throw std::runtime_error(fmt::format("cannot listen on the pipe ({})", e));
    }
  }

  std::intptr_t wait_handle() override { return as_waitable(ev_); }
  int port() const override { return 0; }

  // If the connect is still pending, this waits (TRUE) for a client, matching accept()'s blocking
  // contract. The handle goes to the stream on success and is closed otherwise. Either way a fresh
  // instance is created, and that may throw.
  std::unique_ptr<Stream> accept() override {
    DWORD n = 0;
    const bool connected = !pending_ || GetOverlappedResult(h_, &ov_, &n, TRUE);
    pending_ = false;
    std::unique_ptr<Stream> s;
    if (connected)
      s = std::make_unique<OverlappedStream>(h_, false);
    else
      CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    listen();
    return s;
  }

 private:
  // Cancels and waits out a pending connect before closing the instance.
  void drop() {
    if (h_ == INVALID_HANDLE_VALUE) return;
    if (pending_) {
      CancelIoEx(h_, &ov_);
      DWORD n = 0;
      GetOverlappedResult(h_, &ov_, &n, TRUE);
      pending_ = false;
    }
    CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

  std::filesystem::path name_;
  HANDLE ev_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
  OVERLAPPED ov_{};
  bool pending_ = false;
};

class EventWake final : public Wake {
 public:
  EventWake() : ev_(new_event()) {}
  ~EventWake() override { CloseHandle(ev_); }
  std::intptr_t wait_handle() override { return as_waitable(ev_); }
  void set() override { SetEvent(ev_); }
  void clear() override { ResetEvent(ev_); }

 private:
  HANDLE ev_;
};

}  // namespace

std::unique_ptr<Listener> listen_tcp(int backlog) {
  ensure_winsock();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("no socket");
  auto addr = loopback(0);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, backlog) != 0) {
    ::closesocket(s);
    throw std::runtime_error("cannot listen on loopback");
  }
  int len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  auto l = std::make_unique<TcpListener>(s, ntohs(addr.sin_port));
  l->select();
  return l;
}

std::unique_ptr<Listener> listen_local(const std::filesystem::path& endpoint) {
  auto l = std::make_unique<PipeListener>(endpoint);
  l->listen();
  return l;
}

std::filesystem::path local_folder(const std::filesystem::path& temp_folder) {
  // The trailing empty element adds a separator, so endpoint names join below the pipe folder.
  return std::filesystem::path(LR"(\\.\pipe\)") / temp_folder.filename() / "";
}

std::unique_ptr<Stream> start_connect(int port) {
  ensure_winsock();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return nullptr;
  // Non-blocking, so connect() returns without waiting for the handshake.
  u_long nonblocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonblocking);
  auto addr = loopback(port);
  ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return socket_stream(s);
}

void raise_listen_backlog(int, int) {}

std::unique_ptr<Wake> make_wake() { return std::make_unique<EventWake>(); }

std::vector<bool> wait(const std::vector<Waitable*>& items, std::chrono::milliseconds timeout) {
  std::vector<HANDLE> handles;
  for (Waitable* w : items) handles.push_back(reinterpret_cast<HANDLE>(w->wait_handle()));
  // An empty list and more than MAXIMUM_WAIT_OBJECTS handles both give the empty result.
  if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS) return {};
  // A negative time-out becomes INFINITE. Otherwise the count is passed on as milliseconds.
  const DWORD ms = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count());
  const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, ms);
  if (r == WAIT_FAILED) return {};
  std::vector<bool> ready(handles.size(), false);
  if (r == WAIT_TIMEOUT) return ready;
  // Only the first is named; the others are looked at without waiting.
  for (std::size_t i = 0; i < handles.size(); ++i) ready[i] = WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0;
  return ready;
}

}  // namespace vdh::fakes::shim
