// Build-time tool: draws the program's emblem (the pixel-art shield of the page's logo, from its
// grid file) and writes it as the icon files a desktop asks for:
// NNxNN.png for 16 to 256 px, 128x128@2x.png, icon.ico and icon.icns.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The emblem: 16 x 16 letters ('.' is transparent) and the colour of each letter, read from
// the grid file the page's logo is drawn from too.
struct Rgba {
  // One pixel at 8 bits per channel; the transparent '.' gives alpha 0 and every coloured letter
  // gets alpha 0xff.
  std::uint8_t r, g, b, a;
};

// Indexed as rows[y][x]; read_emblem only returns an Emblem with 16 rows of 16 letters, each
// letter either '.' or one with a colour, which at() relies on.
struct Emblem {
  std::vector<std::string> rows;
  std::map<char, Rgba> colours;

  Rgba at(std::size_t x, std::size_t y) const {
    // x and y must lie in 0..15; colours.at would throw for a letter without a colour, a case
    // read_emblem has already refused.
    char c = rows[y][x];
    if (c == '.') return {0, 0, 0, 0};
    return colours.at(c);
  }
};

// Lines: '#' comments, 16 grid rows, then "L #rrggbb description" for each letter.
std::optional<Emblem> read_emblem(const fs::path& file, std::string& why) {
  std::ifstream in(file);
  if (!in) {
    why = "cannot read " + file.string();
    return std::nullopt;
  }
  Emblem e;
  std::string line;
  while (std::getline(in, line)) {
    // Drops a carriage return so a file with Windows line ends still gives rows of exactly 16
    // letters.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // A colour line is told apart from a grid row by a space at index 1 and '#' at index 2, and
    // nine characters leave room for the letter, " #" and six hex digits.
    if (line.size() >= 9 && line[1] == ' ' && line[2] == '#') {
      unsigned v = 0;
      // %6x reads at most six hex digits, so the description after them is ignored; "#ff8000"
      // gives v = 0xff8000, which the shifts and byte casts below split into r 0xff, g 0x80, b
      // 0x00.
      if (std::sscanf(line.c_str() + 3, "%6x", &v) != 1) {
        why = "a colour is not #rrggbb: " + line;
        return std::nullopt;
      }
      // A letter given twice keeps its last colour.
      e.colours[line[0]] = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                            static_cast<std::uint8_t>(v), 0xff};
    } else {
      e.rows.push_back(line);
    }
  }
  if (e.rows.size() != 16) {
    why = "the grid has " + std::to_string(e.rows.size()) + " rows, not 16";
    return std::nullopt;
  }
  for (const auto& row : e.rows) {
    if (row.size() != 16) {
      why = "a grid row is not 16 letters: " + row;
      return std::nullopt;
    }
    // Letters are checked only after every line is read, so colour lines may come before or after
    // the grid.
    for (char c : row)
      if (c != '.' && !e.colours.contains(c)) {
        why = std::string("the letter ") + c + " has no colour";
        return std::nullopt;
      }
  }
  return e;
}

// PNG and ICNS sizes are big-endian; the ICO directory below uses the little-endian writers.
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

// Length covers the data alone, while the CRC-32 covers type plus data, which is why the type and
// data are joined into body first.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32be(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32be(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// The emblem scaled to size x size with nearest-neighbour sampling, as an RGBA PNG.
std::string png(const Emblem& e, int size) {
  std::string raw;
  for (int y = 0; y < size; ++y) {
    // Each scanline starts with its filter byte.
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      // Integer division maps each output pixel to a grid cell: at size 24, x = 5 gives 80 / 24 =
      // 3 and the last x = 23 gives 368 / 24 = 15, so indexes stay within 0..15.
      Rgba c = e.at(static_cast<std::size_t>(x * 16 / size), static_cast<std::size_t>(y * 16 / size));
      raw.append({static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)});
    }
  }
  // compressBound gives the worst-case size; compress2 at level 9 writes the zlib stream IDAT
  // expects and sets packed_size to its real length, which resize trims to.
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            raw.size(), 9);
  packed.resize(packed_size);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32be(ihdr, static_cast<std::uint32_t>(size));
  put32be(ihdr, static_cast<std::uint32_t>(size));
  // Bit depth 8, colour type 6, then compression, filter and interlace methods all 0.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

// An ICO whose images are PNGs (allowed since Windows Vista, and the only form for 256 px).
std::string ico(const Emblem& e, const std::vector<int>& sizes) {
  std::string head, body;
  // Reserved 0, type 1 for an icon, then the number of images.
  put16le(head, 0);
  put16le(head, 1);
  put16le(head, static_cast<std::uint16_t>(sizes.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per size; for the six sizes
  // main passes, the first PNG sits at 6 + 96 = 102.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (int s : sizes) {
    std::string image = png(e, s);
    // Width and height are one byte each, and 0 there stands for 256.
    head.push_back(static_cast<char>(s >= 256 ? 0 : s));
    head.push_back(static_cast<char>(s >= 256 ? 0 : s));
    head.push_back(0);
    head.push_back(0);
    // One colour plane, 32 bits per pixel; the two zero bytes before are the palette count and a
    // reserved byte.
    put16le(head, 1);
    put16le(head, 32);
    put32le(head, static_cast<std::uint32_t>(image.size()));
    put32le(head, offset);
    offset += static_cast<std::uint32_t>(image.size());
    body += image;
  }
  return head + body;
}

std::string icns(const Emblem& e) {
  // Each type code holds a PNG of the paired size.
  const std::pair<const char*, int> kTypes[] = {{"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}};
  std::string body;
  for (const auto& [type, size] : kTypes) {
    std::string image = png(e, size);
    body += std::string(type, 4);
    // An element's length counts its 8-byte type-and-length header plus the PNG.
    put32be(body, static_cast<std::uint32_t>(image.size() + 8));
    body += image;
  }
  std::string out = "icns";
  // The file length likewise includes the 8-byte "icns" header.
  put32be(out, static_cast<std::uint32_t>(body.size() + 8));
  return out + body;
}

bool write(const fs::path& file, const std::string& data) {
  std::ofstream out(file, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // The stream state after the write reports a failed open as well as a failed write.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s EMBLEM_FILE OUT_DIR\n", argv[0]);
    return 2;
  }
  std::string why;
  auto emblem = read_emblem(argv[1], why);
  if (!emblem) {
    std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
    return 1;
  }
  const Emblem& e = *emblem;
  fs::path dir = argv[2];
  // This overload throws filesystem_error if the folder cannot be made.
  fs::create_directories(dir);
  bool ok = true;
  for (int s : {16, 24, 32, 48, 64, 128, 256})
    ok = write(dir / (std::to_string(s) + "x" + std::to_string(s) + ".png"), png(e, s)) && ok;
  // The @2x file is the 256-pixel image under the 128 name.
  ok = write(dir / "128x128@2x.png", png(e, 256)) && ok;
  // The ICO leaves out 128 px but keeps 256.
  ok = write(dir / "icon.ico", ico(e, {16, 24, 32, 48, 64, 256})) && ok;
  ok = write(dir / "icon.icns", icns(e)) && ok;
  return ok ? 0 : 1;
}
