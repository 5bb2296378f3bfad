#pragma once
// The local stream socket of the Discord desktop client: AF_UNIX discord-ipc-0..9 on
// Linux (named pipes on Windows).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vdh::platform {

class IpcSocket {
 public:
  // Opens the first endpoint discord-ipc-0 to -9 that accepts a connection, folder by
  // folder; `folders` empty = the platform's own search (discord_ipc_folders()).
  // Fails with the last error seen when none accepts.
  static Result<std::unique_ptr<IpcSocket>> connect_discord(const std::vector<std::filesystem::path>& folders = {});

  virtual ~IpcSocket() = default;
  // Writes every byte or fails (a peer that has gone away is an error, never a signal).
  virtual Result<void> write_all(std::string_view bytes) = 0;
  // Waits up to `timeout` for data; 0 bytes read = nothing within the time (or the peer
  // closed: then closed() is true). A zero timeout only takes what is already there.
  virtual Result<std::size_t> read_some(std::span<char> buffer, std::chrono::milliseconds timeout) = 0;
  virtual bool closed() const = 0;
};

// Where the Discord client puts its endpoints: $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP
// (those set), then /tmp, without repeats.
std::vector<std::filesystem::path> discord_ipc_folders();

// The id of this process, which Discord ties the activity to.
int own_process_id();

}  // namespace vdh::platform
