/*
 * Tests encode_frame and FrameDecoder, which frame messages for the Discord IPC pipe as an 8-byte
 * header (opcode, then body length, little-endian) followed by the body. Encoding is checked byte
 * for byte. Decoding is checked across arbitrary read splits, and the decoder must refuse an
 * oversized length.
 */
#include "presence/ipc_frame.hpp"

#include <gtest/gtest.h>

namespace vdh::presence {
namespace {

TEST(IpcFrame, HeaderIsOpcodeAndByteLengthLittleEndian) {
  // The handshake body of Discord's own example is 40 bytes, not the 45 its header shows.
  const std::string hello = R"({"v":1,"client_id":"123456789012345678"})";
  const std::string frame = encode_frame(Opcode::Handshake, hello);
  EXPECT_EQ(frame.substr(0, 8), std::string("\x00\x00\x00\x00\x28\x00\x00\x00", 8));
  // The body follows the header unchanged.
  EXPECT_EQ(frame.substr(8), hello);

  const std::string utf8 =
      "{\"details\":\"\xC3\x9C"
      "ber \xE6\x97\xA5\xE6\x9C\xAC\"}";  // 6 non-ASCII bytes
  const std::string f2 = encode_frame(Opcode::Frame, utf8);
  // The length counts UTF-8 bytes, not characters. It fits into a single low byte here only
  // because utf8.size() is below 256, which leaves the upper three length bytes zero.
  EXPECT_EQ(f2.substr(0, 8),
            std::string("\x01\x00\x00\x00", 4) + std::string(1, char(utf8.size())) + std::string("\x00\x00\x00", 3));
  EXPECT_EQ(f2.size(), 8 + utf8.size());
}

TEST(IpcFrame, DecoderIgnoresReadBoundaries) {
  const std::string stream = encode_frame(Opcode::Frame, R"({"evt":"READY"})") + encode_frame(Opcode::Ping, "") +
                             encode_frame(Opcode::Close, R"({"code":4000})");
  const std::vector<IpcFrame> want = {{1, R"({"evt":"READY"})"}, {3, ""}, {2, R"({"code":4000})"}};

  // Chunks of 1, 3 and 9 bytes, and the whole stream at once, split headers and bodies at
  // different points. Each pass starts with a fresh decoder.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{9}, stream.size()}) {
    FrameDecoder d;
    std::vector<IpcFrame> got;
    for (std::size_t off = 0; off < stream.size(); off += chunk) {
      d.feed(std::string_view(stream).substr(off, chunk));
      for (;;) {
        // A failed outer result is a decode error, and an empty inner value means more bytes are
        // needed. The loop therefore drains every complete frame after each feed.
        auto f = d.next();
        ASSERT_TRUE(f);
        if (!*f) break;
        got.push_back(**f);
      }
    }
    ASSERT_EQ(got.size(), want.size()) << "chunk " << chunk;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].opcode, want[i].opcode) << "chunk " << chunk;
      EXPECT_EQ(got[i].body, want[i].body) << "chunk " << chunk;
    }
  }
}

TEST(IpcFrame, DecoderRefusesAnOversizedFrameBeforeBufferingIt) {
  FrameDecoder d;
  // Only a header is fed, with no body. next must fail at once rather than wait to buffer the
  // announced length.
  d.feed(std::string("\x01\x00\x00\x00\xff\xff\xff\x7f", 8));
  EXPECT_FALSE(d.next());
}

}  // namespace
}  // namespace vdh::presence
