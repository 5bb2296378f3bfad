#pragma once
// Frames of the Discord IPC protocol: op code and body length as little-endian 32-bit
// integers, then the JSON body.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vdh::presence {

enum class Opcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

struct IpcFrame {
  std::uint32_t opcode = 0;
  std::string body;
};

// The header's length is the body's byte count.
std::string encode_frame(Opcode opcode, std::string_view body);

// Collects bytes as they arrive and cuts them into frames, whatever the read boundaries.
class FrameDecoder {
 public:
  // Larger bodies are refused rather than buffered: Discord's own frames are small.
  static constexpr std::uint32_t kMaxBody = 1u << 20;

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole frame, nullopt while incomplete, or an error for an oversized one.
  Result<std::optional<IpcFrame>> next();

 private:
  std::string buffer_;
};

}  // namespace vdh::presence
