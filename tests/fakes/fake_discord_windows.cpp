// The stand-in's transport on Windows: overlapped instances of the named pipe, one always
// waiting for the next client, each connected one with a read in flight; one wait loop.
#include <windows.h>

#include <fmt/format.h>

#include <stdexcept>

#include "fakes/fake_discord.hpp"

namespace vdh::fakes {

namespace {

// manual true gives an event that stays signalled until ResetEvent; false gives one that clears
// when a wait returns it.
HANDLE new_event(bool manual) {
  HANDLE e = CreateEventW(nullptr, manual, FALSE, nullptr);
  if (!e) throw std::runtime_error("fake discord: no event");
  return e;
}

}  // namespace

// Windows state: an auto-reset wake event, the one pipe instance waiting for a client, and each
// connected instance keyed by its connection number.
struct FakeDiscord::Os {
  struct Pipe {
    HANDLE h = INVALID_HANDLE_VALUE;
    OVERLAPPED ov{};  // the connect while listening, then the read in flight
    // True while an overlapped connect or read is outstanding on ov, so cancel knows whether there
    // is anything to wait for.
    bool pending = false;
    char buf[4096];
  };
  HANDLE wake = nullptr;
  Pipe listening;
  std::map<int, std::unique_ptr<Pipe>> pipes;  // by Conn::fd, the connection's number

  static void cancel(Pipe& p) {
    if (p.h == INVALID_HANDLE_VALUE) return;
    if (p.pending) {
      // After the cancel it waits for completion, so the system no longer uses ov or buf when the
      // Pipe is closed or reused.
      CancelIoEx(p.h, &p.ov);
      DWORD n;
      GetOverlappedResult(p.h, &p.ov, &n, TRUE);
      p.pending = false;
    }
  }
  static void close(Pipe& p) {
    cancel(p);
    // Closing (not disconnecting) lets the client still read what was written before.
    if (p.h != INVALID_HANDLE_VALUE) CloseHandle(p.h);
    if (p.ov.hEvent) CloseHandle(p.ov.hEvent);
    p.h = INVALID_HANDLE_VALUE;
    p.ov.hEvent = nullptr;
  }
  // A fresh instance of the pipe, waiting for a client.
  void listen_on(const std::filesystem::path& name) {
    auto& p = listening;
    p.h = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                           PIPE_UNLIMITED_INSTANCES, 64 * 1024, 64 * 1024, 0, nullptr);
    if (p.h == INVALID_HANDLE_VALUE)
      throw std::runtime_error(fmt::format("fake discord: cannot create the pipe ({})", GetLastError()));
    // The event is manual-reset and reused across instances, so it is reset to make the loop wake
    // only for this connect.
    ResetEvent(p.ov.hEvent);
    if (ConnectNamedPipe(p.h, &p.ov)) {
      SetEvent(p.ov.hEvent);
    } else if (DWORD e = GetLastError(); e == ERROR_PIPE_CONNECTED) {
      SetEvent(p.ov.hEvent);
    } else if (e == ERROR_IO_PENDING) {
      p.pending = true;
    } else {
      throw std::runtime_error(fmt::format("fake discord: cannot listen ({})", e));
    }
  }

  // Starts the next read of a connected pipe; false when the client has gone.
  static bool read_next(Pipe& p) {
    ResetEvent(p.ov.hEvent);
    // A zeroed OVERLAPPED keeps the event but drops the status and offset of the previous
    // operation before reuse.
    OVERLAPPED fresh{};
    fresh.hEvent = p.ov.hEvent;
    p.ov = fresh;
    // Both immediate success and ERROR_IO_PENDING leave the byte count to GetOverlappedResult once
    // the event is signalled.
    if (!ReadFile(p.h, p.buf, sizeof p.buf, nullptr, &p.ov) && GetLastError() != ERROR_IO_PENDING) return false;
    p.pending = true;
    return true;
  }
};

std::filesystem::path discord_folder(const std::filesystem::path& temp_folder) {
  // e.g. a temporary folder named abc gives \\.\pipe\abc\, and the trailing "" adds the separator,
  // so path_ becomes \\.\pipe\abc\discord-ipc-0.
  return std::filesystem::path(LR"(\\.\pipe\)") / temp_folder.filename() / "";
}

FakeDiscord::FakeDiscord(std::filesystem::path folder, int index)
    : path_(std::move(folder) / fmt::format("discord-ipc-{}", index)) {
  start();
}

FakeDiscord::~FakeDiscord() { stop(); }

void FakeDiscord::start() {
  if (running_) return;
  os_ = std::make_unique<Os>();
  os_->wake = new_event(false);
  // Manual-reset because listen_on sets it by hand when the connect completes at once.
  os_->listening.ov.hEvent = new_event(true);
  os_->listen_on(path_);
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
  for (auto& [fd, p] : os_->pipes) Os::close(*p);
  os_->pipes.clear();
  conns_.clear();
  Os::close(os_->listening);
  CloseHandle(os_->wake);
  {
    std::lock_guard lock(m_);
    open_ = 0;
  }
  cv_.notify_all();
}

void FakeDiscord::wake_loop() { SetEvent(os_->wake); }

void FakeDiscord::send_bytes(int fd, const std::string& bytes) {
  auto it = os_->pipes.find(fd);
  if (it == os_->pipes.end() || it->second->h == INVALID_HANDLE_VALUE) return;
  HANDLE h = it->second->h;
  std::size_t off = 0;
  while (off < bytes.size()) {
    OVERLAPPED ov{};
    // Each chunk gets its own event, and GetOverlappedResult with TRUE blocks until the write
    // ends, so each write finishes before the next starts. Partial writes loop, and a failure or
    // zero bytes stops silently.
    ov.hEvent = new_event(true);
    DWORD n = 0;
    bool ok = WriteFile(h, bytes.data() + off, static_cast<DWORD>(bytes.size() - off), nullptr, &ov) ||
              GetLastError() == ERROR_IO_PENDING;
    ok = ok && GetOverlappedResult(h, &ov, &n, TRUE);
    CloseHandle(ov.hEvent);
    if (!ok || n == 0) return;
    off += n;
  }
}

void FakeDiscord::close_conn(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end() || it->second.fd < 0) return;
  // Os::close cancels the read in flight before closing the handle.
  if (auto p = os_->pipes.find(fd); p != os_->pipes.end()) Os::close(*p->second);
  it->second.fd = -1;  // removed by the loop
  {
    std::lock_guard lock(m_);
    --open_;
  }
  cv_.notify_all();
}

void FakeDiscord::run() {
  for (;;) {
    // Index 0 is the wake, 1 the listener, then one entry per open pipe in keys order; closed
    // pipes are skipped because their event is gone.
    std::vector<HANDLE> waits{os_->wake, os_->listening.ov.hEvent};
    std::vector<int> keys;
    for (auto& [fd, p] : os_->pipes) {
      if (p->h == INVALID_HANDLE_VALUE) continue;
      waits.push_back(p->ov.hEvent);
      keys.push_back(fd);
    }
    // WaitForMultipleObjects reports the lowest signalled index, so the wake wins ties and lower
    // connection numbers are served first; it accepts at most 64 handles.
    DWORD w = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, INFINITE);
    if (w == WAIT_FAILED) return;
    const std::size_t i = w - WAIT_OBJECT_0;
    if (i == 0) {
      std::vector<std::pair<std::uint32_t, std::string>> out;
      {
        std::lock_guard lock(m_);
        if (!running_) return;
        out.swap(outbox_);
      }
      for (auto& [op, body] : out)
        for (auto& [fd, c] : conns_)
          if (c.fd >= 0) write_frame(fd, op, body);
    } else if (i == 1) {
      auto& l = os_->listening;
      DWORD n;
      // A connect that completed at once (pending false) counts as connected; otherwise the
      // overlapped result decides.
      const bool connected = !l.pending || GetOverlappedResult(l.h, &l.ov, &n, FALSE);
      l.pending = false;
      if (connected) {
        auto p = std::make_unique<Os::Pipe>();
        // The connected instance moves to the new Pipe, and the listening slot then gets a fresh
        // instance from listen_on, so the next client can connect.
        p->h = l.h;
        p->ov.hEvent = new_event(true);
        int fd;
        {
          std::lock_guard lock(m_);
          fd = ++accepted_;
          // Here Conn::fd is only the connection number, equal to its id.
          conns_[fd] = Conn{fd, fd, {}};
          ++open_;
        }
        cv_.notify_all();
        const bool reading = Os::read_next(*p);
        os_->pipes[fd] = std::move(p);
        // The pipe is inserted first because close_conn closes it through os_->pipes.
        if (!reading) close_conn(fd);
      } else {
        // A failed connect just drops that instance; the listening event is kept for the next one.
        CloseHandle(l.h);
      }
      l.h = INVALID_HANDLE_VALUE;
      os_->listen_on(path_);
    } else if (i < waits.size()) {
      const int fd = keys[i - 2];
      auto& p = *os_->pipes[fd];
      DWORD n = 0;
      const bool ok = GetOverlappedResult(p.h, &p.ov, &n, FALSE);
      p.pending = false;
      auto c = conns_.find(fd);
      // A failed or zero-byte read means the client has gone.
      if (!ok || n == 0) {
        close_conn(fd);
      } else {
        consume(c->second, p.buf, n);
        // consume may close the connection, for example on a CLOSE frame, so the next read starts
        // only while it is still open.
        if (c->second.fd >= 0 && !Os::read_next(p)) close_conn(fd);
      }
    }
    for (auto it = conns_.begin(); it != conns_.end();) {
      if (it->second.fd < 0) {
        // Closed entries leave both maps here; their handles were already closed by close_conn.
        os_->pipes.erase(it->first);
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace vdh::fakes
