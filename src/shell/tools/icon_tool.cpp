// Build-time tool: draws the program's emblem (a pixel-art shield with a sword, in the page's
// gold, cream and maroon) and writes it as the icon files a desktop asks for:
// NNxNN.png for 16 to 256 px, 128x128@2x.png, icon.ico and icon.icns.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 16 x 16; '.' is transparent.
constexpr std::array<std::string_view, 16> kEmblem = {
    "..MMMMMMMMMMMM..",  //
    ".MGGGGGMMGGGGGM.",  //
    ".MGGGGMCCMGGGGM.",  //
    ".MGCGGMCCMGGGGM.",  //
    ".MGCGGMCCMGGGGM.",  //
    ".MGGGGMCCMGGGGM.",  //
    ".MGGGGMCCMGGGGM.",  //
    ".MGMMMMCCMMMMGM.",  //
    ".MGMCCCCCCCCMGM.",  //
    ".MGMMMMMMMMMMGM.",  //
    "..MGGGMOOMGGGM..",  //
    "..MGGGMOOMGGGM..",  //
    "...MGGMCCMGGM...",  //
    "....MGMMMMGM....",  //
    ".....MGGGGM.....",  //
    "......MMMM......",  //
};

struct Rgba {
  std::uint8_t r, g, b, a;
};

Rgba colour(char c) {
  switch (c) {
    case 'M': return {0x38, 0x00, 0x00, 0xff};  // maroon
    case 'G': return {0xf1, 0x9a, 0x0f, 0xff};  // gold
    case 'C': return {0xfe, 0xf4, 0x81, 0xff};  // cream
    case 'O': return {0xdd, 0x60, 0x03, 0xff};  // orange
    default: return {0, 0, 0, 0};
  }
}

void put32be(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
void put32le(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
void put16le(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32be(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32be(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// The emblem scaled to size x size with nearest-neighbour sampling, as an RGBA PNG.
std::string png(int size) {
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      Rgba c = colour(kEmblem[static_cast<std::size_t>(y * 16 / size)][static_cast<std::size_t>(x * 16 / size)]);
      raw.append({static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)});
    }
  }
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            raw.size(), 9);
  packed.resize(packed_size);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32be(ihdr, static_cast<std::uint32_t>(size));
  put32be(ihdr, static_cast<std::uint32_t>(size));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

// An ICO whose images are PNGs (allowed since Windows Vista, and the only form for 256 px).
std::string ico(const std::vector<int>& sizes) {
  std::string head, body;
  put16le(head, 0);
  put16le(head, 1);
  put16le(head, static_cast<std::uint16_t>(sizes.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (int s : sizes) {
    std::string image = png(s);
    head.push_back(static_cast<char>(s >= 256 ? 0 : s));
    head.push_back(static_cast<char>(s >= 256 ? 0 : s));
    head.push_back(0);
    head.push_back(0);
    put16le(head, 1);
    put16le(head, 32);
    put32le(head, static_cast<std::uint32_t>(image.size()));
    put32le(head, offset);
    offset += static_cast<std::uint32_t>(image.size());
    body += image;
  }
  return head + body;
}

std::string icns() {
  const std::pair<const char*, int> kTypes[] = {{"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}};
  std::string body;
  for (const auto& [type, size] : kTypes) {
    std::string image = png(size);
    body += std::string(type, 4);
    put32be(body, static_cast<std::uint32_t>(image.size() + 8));
    body += image;
  }
  std::string out = "icns";
  put32be(out, static_cast<std::uint32_t>(body.size() + 8));
  return out + body;
}

bool write(const fs::path& file, const std::string& data) {
  std::ofstream out(file, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  fs::path dir = argv[1];
  fs::create_directories(dir);
  bool ok = true;
  for (int s : {16, 24, 32, 48, 64, 128, 256})
    ok = write(dir / (std::to_string(s) + "x" + std::to_string(s) + ".png"), png(s)) && ok;
  ok = write(dir / "128x128@2x.png", png(256)) && ok;
  ok = write(dir / "icon.ico", ico({16, 24, 32, 48, 64, 256})) && ok;
  ok = write(dir / "icon.icns", icns()) && ok;
  return ok ? 0 : 1;
}
