#pragma once
// A rich-presence client speaking Discord's local RPC protocol: handshake, set and clear
// the activity. Dropping the client closes the connection.
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/json.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/ipc_frame.hpp"
#include "util/error.hpp"

namespace vdh::presence {

class DiscordClient {
 public:
  // folders: where to look for discord-ipc-N; empty = the platform's search.
  explicit DiscordClient(std::string app_id, std::vector<std::filesystem::path> folders = {});

  // Opens the first endpoint that accepts, sends the handshake and waits for READY.
  Result<void> connect();
  // SET_ACTIVITY with this process's id and a fresh nonce.
  Result<void> set_activity(const Json& activity);
  // SET_ACTIVITY without an activity.
  Result<void> clear_activity();

  // How long the handshake may wait for Discord's READY.
  static constexpr std::chrono::seconds kHandshakeTimeout{5};

 private:
  Result<void> send_command(Json args);
  // Takes every reply already received and discards it; answers pings; fails when
  // Discord has closed the connection.
  Result<void> drain();
  Result<void> handle_control(const IpcFrame& frame);
  Result<void> read_more(std::chrono::milliseconds timeout);
  std::string next_nonce();

  std::string app_id_;
  std::vector<std::filesystem::path> folders_;
  std::unique_ptr<platform::IpcSocket> socket_;
  FrameDecoder decoder_;
  std::mt19937_64 rng_;
};

}  // namespace vdh::presence
