// The Discord client's endpoint on Windows: the named pipes \\.\pipe\discord-ipc-0..9.
#include <windows.h>

#include <fmt/format.h>

#include <algorithm>

#include "platform/ipc_socket.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

namespace {

// A peer that went away reads as either of these.
bool is_closed_error(DWORD e) { return e == ERROR_BROKEN_PIPE || e == ERROR_PIPE_NOT_CONNECTED || e == ERROR_NO_DATA; }

// Reads an overlapped byte pipe through staging_ and leftover_. This lets a read outlive a
// timed-out call, and lets a large arrival be handed out in pieces.
class PipeIpcSocket final : public IpcSocket {
 public:
  PipeIpcSocket(HANDLE pipe, HANDLE event) : pipe_(pipe), event_(event) {}
  // A read still pending would write into read_ and staging_ after they are gone, so it is
  // cancelled and its completion awaited first.
  ~PipeIpcSocket() override {
    if (pending_) {
      CancelIoEx(pipe_.get(), &read_);
      DWORD n;
      GetOverlappedResult(pipe_.get(), &read_, &n, TRUE);
    }
  }

  // Each chunk of at most 1 MiB gets its own event and is waited on until it completes; the loop
  // then moves on by the bytes actually written.
  Result<void> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      OVERLAPPED ov{};
      win::Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      if (!done) return fail(win::last_error());
      ov.hEvent = done.get();
      DWORD n = 0;
      if (!WriteFile(pipe_.get(), bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20)), nullptr,
                     &ov)) {
        DWORD e = GetLastError();
        if (e != ERROR_IO_PENDING) return fail(closed_after(e));
      }
      if (!GetOverlappedResult(pipe_.get(), &ov, &n, TRUE)) return fail(closed_after(GetLastError()));
      bytes.remove_prefix(n);
    }
    return {};
  }

  Result<std::size_t> read_some(std::span<char> buffer, std::chrono::milliseconds timeout) override {
    if (buffer.empty()) return 0;
    // Bytes kept from an earlier read are served before any new I/O.
    if (!leftover_.empty()) return take_leftover(buffer);
    if (closed_) return 0;
    // A read that timed out stays pending; its bytes go to the next call.
    if (!pending_) {
      // The event is cleared before the read starts, so an old signal is not taken as this read's
      // completion.
      ResetEvent(event_.get());
      read_ = OVERLAPPED{};
      read_.hEvent = event_.get();
      if (!ReadFile(pipe_.get(), staging_, sizeof staging_, nullptr, &read_)) {
        DWORD e = GetLastError();
        if (is_closed_error(e)) return close_now();
        if (e != ERROR_IO_PENDING) return fail(win::error_from(e));
      }
      pending_ = true;
    }
    // A negative timeout becomes a poll, and the wait is capped at 60 seconds.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 60'000);
    DWORD w = WaitForSingleObject(event_.get(), static_cast<DWORD>(ms));
    // A timeout also returns 0 but leaves closed() false, which is how the caller tells it apart
    // from a peer that has gone.
    if (w == WAIT_TIMEOUT) return 0;
    if (w != WAIT_OBJECT_0) return fail(win::last_error());
    DWORD n = 0;
    pending_ = false;
    if (!GetOverlappedResult(pipe_.get(), &read_, &n, FALSE)) {
      DWORD e = GetLastError();
      if (is_closed_error(e)) return close_now();
      // With ERROR_MORE_DATA, n bytes were still delivered, so they are kept.
      if (e != ERROR_MORE_DATA) return fail(win::error_from(e));
    }
    if (n == 0) return close_now();
    // If 100 bytes arrive for a 40-byte buffer, 40 are returned now and 60 wait in leftover_.
    leftover_.assign(staging_, n);
    return take_leftover(buffer);
  }

  // Reports the end only once the peer is gone and every kept byte has been read.
  bool closed() const override { return closed_ && leftover_.empty(); }

 private:
  std::size_t take_leftover(std::span<char> buffer) {
    std::size_t take = std::min(leftover_.size(), buffer.size());
    std::copy_n(leftover_.data(), take, buffer.data());
    leftover_.erase(0, take);
    return take;
  }
  std::size_t close_now() {
    closed_ = true;
    return 0;
  }
  Error closed_after(DWORD e) {
    if (is_closed_error(e)) closed_ = true;
    return win::error_from(e);
  }

  win::Handle pipe_;
  win::Handle event_;
  OVERLAPPED read_{};
  // True while a ReadFile on read_ has not been collected; during that time read_ and staging_ are
  // still in use by the kernel.
  bool pending_ = false;
  bool closed_ = false;
  char staging_[64 * 1024];
  std::string leftover_;
};

// The user a process runs as, to compare with this process's.
bool same_user_as_me(DWORD pid) {
  // Copies the token's user SID bytes; the first GetTokenInformation call only asks for the size.
  auto user_of = [](HANDLE process, std::string& sid_bytes) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
    win::Handle t(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string info(size, '\0');
    if (!size || !GetTokenInformation(token, TokenUser, info.data(), size, &size)) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    sid_bytes.assign(reinterpret_cast<const char*>(sid), GetLengthSid(sid));
    return true;
  };
  // A server process that cannot be opened counts as another user.
  win::Handle peer(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!peer) return false;
  std::string mine, theirs;
  return user_of(GetCurrentProcess(), mine) && user_of(peer.get(), theirs) && mine == theirs;
}

Result<std::unique_ptr<IpcSocket>> connect_one(const std::filesystem::path& path) {
  // SECURITY_IDENTIFICATION lets the pipe's server identify this client but not impersonate it.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(win::last_error());
  win::Handle pipe(h);
  DWORD mode = PIPE_READMODE_BYTE;
  SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
  // Only a peer running as this user may receive the activity.
  ULONG server = 0;
  // A pipe whose server PID cannot be read, or whose server runs as another user, is refused.
  if (!GetNamedPipeServerProcessId(h, &server) || !same_user_as_me(server))
    return fail(win::error_from(ERROR_ACCESS_DENIED));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return fail(win::last_error());
  // The pipe handle leaves its guard only on success.
  return std::unique_ptr<IpcSocket>(new PipeIpcSocket(pipe.release(), event));
}

}  // namespace

std::vector<std::filesystem::path> discord_ipc_folders() { return {std::filesystem::path(LR"(\\.\pipe\)")}; }

Result<std::unique_ptr<IpcSocket>> IpcSocket::connect_discord(const std::vector<std::filesystem::path>& folders) {
  // An empty list means the default pipe folder.
  const auto search = folders.empty() ? discord_ipc_folders() : folders;
  Error last = win::error_from(ERROR_FILE_NOT_FOUND);
  for (const auto& folder : search) {
    // Names discord-ipc-0 to discord-ipc-9 are tried in order; if only discord-ipc-2 exists, the
    // first two fail and 2 is returned.
    for (int n = 0; n < 10; ++n) {
      auto sock = connect_one(folder / fmt::format("discord-ipc-{}", n));
      if (sock) return sock;
      last = sock.error();
    }
  }
  // When no pipe connects, the error from the last attempt is reported.
  return fail(std::move(last));
}

int own_process_id() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace vdh::platform
