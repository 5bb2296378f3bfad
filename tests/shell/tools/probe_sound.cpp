// Writes the probe page's sound: a short tone as PCM WAV, one channel, 16-bit, 44,100 Hz.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

namespace {

// Writes v little-endian, low byte first, as the RIFF format requires.
void put16(std::ofstream& out, std::uint16_t v) {
  char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out.write(b, 2);
}
void put32(std::ofstream& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
    return 2;
  }
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kFrames = 33075;  // 0.75 s
  std::ofstream out(argv[1], std::ios::binary);
  out.write("RIFF", 4);
  // The RIFF size counts everything after this field: 36 header bytes plus 33,075 frames × 2
  // bytes, which is 66,186.
  put32(out, 36 + kFrames * 2);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  // Byte rate is 44,100 × 2 bytes per mono 16-bit frame, which is 88,200; the block align that
  // follows is those 2 bytes.
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, kFrames * 2);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    double t = static_cast<double>(i) / kRate;
    // Linear fade-out over the last 2,000 frames: 1,000 frames before the end, fade is 0.5.
    double fade = std::min(1.0, (kFrames - i) / 2000.0);
    auto v = static_cast<std::int16_t>(9000.0 * fade * std::sin(2 * std::numbers::pi * 660.0 * t));
    put16(out, static_cast<std::uint16_t>(v));
  }
  return out ? 0 : 1;
}
