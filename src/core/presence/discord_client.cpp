/*
 * Runs Discord's local RPC on one socket: connect opens it, sends the handshake and reads frames
 * until READY; set_activity and clear_activity then send SET_ACTIVITY commands. The socket and one
 * FrameDecoder are shared state: read_more and drain feed the decoder, and every loop takes whole
 * frames from it. handle_control is the single place that answers pings and turns Close into an
 * error. connect must succeed before any command, since send_command refuses to run without a
 * socket.
 */
#include "presence/discord_client.hpp"

#include <fmt/format.h>

#include <array>

namespace vdh::presence {

namespace {

// Discord puts its reason in data.message (ERROR) or message (CLOSE).
std::string reason_of(const Json& body) {
  if (body.contains("data")) {
    if (auto m = json_string(body["data"], "message")) return *m;
  }
  if (auto m = json_string(body, "message")) return *m;
  return "no reason given";
}

// A body that is not valid JSON becomes an empty Json, so lookups on it simply find nothing.
Json parse_body(const IpcFrame& frame) {
  auto parsed = parse_json(frame.body);
  return parsed ? *parsed : Json();
}

}  // namespace

DiscordClient::DiscordClient(std::string app_id, std::vector<std::filesystem::path> folders)
    : app_id_(std::move(app_id)), folders_(std::move(folders)), rng_(std::random_device{}()) {}

Result<void> DiscordClient::connect() {
  auto socket = platform::IpcSocket::connect_discord(folders_);
  if (!socket) return fail(socket.error());
  socket_ = std::move(*socket);
  // A fresh decoder drops any bytes left over from an earlier connection.
  decoder_ = FrameDecoder{};

  Json hello = {{"v", 1}, {"client_id", app_id_}};
  if (auto w = socket_->write_all(encode_frame(Opcode::Handshake, to_compact(hello))); !w) return w;

  // One deadline covers the whole wait: each read gets only the time left, and frames other than
  // READY or ERROR do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + kHandshakeTimeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail("Discord did not answer the handshake");
    auto frame = decoder_.next();
    if (!frame) return fail(frame.error());
    // An empty optional means the buffered bytes do not yet hold a whole frame.
    if (!*frame) {
      if (auto r = read_more(left); !r) return r;
      continue;
    }
    const IpcFrame& f = **frame;
    // Pings are answered and Close fails the handshake; other control frames are skipped.
    if (f.opcode != static_cast<std::uint32_t>(Opcode::Frame)) {
      if (auto r = handle_control(f); !r) return r;
      continue;
    }
    Json body = parse_body(f);
    auto evt = json_string(body, "evt");
    if (evt == "READY" && json_string(body, "cmd") == "DISPATCH") return {};
    if (evt == "ERROR") return fail(fmt::format("Discord refused the handshake: {}", reason_of(body)));
  }
}

Result<void> DiscordClient::read_more(std::chrono::milliseconds timeout) {
  std::array<char, 4096> buf;
  auto n = socket_->read_some(buf, timeout);
  if (!n) return fail(n.error());
  // A read that finds the peer gone is an error here, not an empty read.
  if (socket_->closed()) return fail("Discord closed the connection");
  decoder_.feed(std::string_view(buf.data(), *n));
  return {};
}

Result<void> DiscordClient::handle_control(const IpcFrame& frame) {
  switch (static_cast<Opcode>(frame.opcode)) {
    case Opcode::Close:
      return fail(fmt::format("Discord closed the connection: {}", reason_of(parse_body(frame))));
    case Opcode::Ping:
      // The pong echoes the ping's body unchanged.
      return socket_->write_all(encode_frame(Opcode::Pong, frame.body));
    default:
      return {};
  }
}

Result<void> DiscordClient::drain() {
  std::array<char, 4096> buf;
  for (;;) {
    // A zero timeout takes only bytes already waiting; the first empty read ends this loop.
    auto n = socket_->read_some(buf, std::chrono::milliseconds(0));
    if (!n) return fail(n.error());
    if (socket_->closed()) return fail("Discord closed the connection");
    if (*n == 0) break;
    decoder_.feed(std::string_view(buf.data(), *n));
  }
  for (;;) {
    auto frame = decoder_.next();
    if (!frame) return fail(frame.error());
    if (!*frame) return {};
    // Replies to earlier commands are dropped unread.
    if ((*frame)->opcode != static_cast<std::uint32_t>(Opcode::Frame)) {
      if (auto r = handle_control(**frame); !r) return r;
    }
  }
}

std::string DiscordClient::next_nonce() {
  // A random version-4 UUID, as Discord's own clients send.
  std::uint64_t hi = rng_(), lo = rng_();
  // Forces bits 12 to 15 of hi, which print as the third group's first digit, to 4, and the top
  // two bits of lo to binary 10.
  hi = (hi & ~0xf000ull) | 0x4000ull;
  lo = (lo & ~(3ull << 62)) | (2ull << 62);
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xffff, hi & 0xffff, lo >> 48,
                     lo & 0xffffffffffffull);
}

Result<void> DiscordClient::send_command(Json args) {
  if (!socket_) return fail("not connected to Discord");
  // Draining first keeps old replies from piling up and notices a closed connection before
  // writing.
  if (auto r = drain(); !r) return r;
  args["pid"] = platform::own_process_id();
  Json command = {{"cmd", "SET_ACTIVITY"}, {"args", std::move(args)}, {"nonce", next_nonce()}};
  return socket_->write_all(encode_frame(Opcode::Frame, to_compact(command)));
}

Result<void> DiscordClient::set_activity(const Json& activity) { return send_command(Json{{"activity", activity}}); }

// An args object with no activity key, which still gets the pid added.
Result<void> DiscordClient::clear_activity() { return send_command(Json::object()); }

}  // namespace vdh::presence
