/*
 * Builds and cuts Discord IPC frames: encode_frame writes an 8-byte little-endian header then the
 * body, and FrameDecoder buffers incoming bytes and hands back one whole frame per call.
 */
#include "presence/ipc_frame.hpp"

#include <fmt/format.h>

namespace vdh::presence {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
  // Least significant byte first: 1 becomes 01 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint32_t get_u32(std::string_view in) {
  std::uint32_t v = 0;
  // The unsigned char cast stops bytes of 0x80 and above from sign-extending into the higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return v;
}

}  // namespace

std::string encode_frame(Opcode opcode, std::string_view body) {
  std::string out;
  out.reserve(8 + body.size());
  put_u32(out, static_cast<std::uint32_t>(opcode));
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  out.append(body);
  return out;
}

Result<std::optional<IpcFrame>> FrameDecoder::next() {
  if (buffer_.size() < 8) return std::nullopt;
  std::string_view view(buffer_);
  std::uint32_t length = get_u32(view.substr(4, 4));
  // The length is checked before the body arrives, so an oversized header fails at once.
  if (length > kMaxBody) return fail(fmt::format("Discord sent a frame of {} bytes", length));
  if (buffer_.size() - 8 < length) return std::nullopt;
  IpcFrame frame{get_u32(view.substr(0, 4)), std::string(view.substr(8, length))};
  // Only the frame just taken is removed; any bytes of the next one stay.
  buffer_.erase(0, 8 + std::size_t{length});
  return frame;
}

}  // namespace vdh::presence
