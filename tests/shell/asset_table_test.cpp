#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "assets.hpp"
#include "fakes/test_support.hpp"

namespace vdh::shell {
EmbeddedAssets test_page_assets();
}

namespace vdh::shell {
namespace {

std::string brotli(const std::string& data) {
  // Compresses at quality 5 into a buffer sized by BrotliEncoderMaxCompressedSize plus slack, then
  // trims it to the size the encoder reports back through size.
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(AssetTable, GeneratedTableRoundTripsEveryFileOfTheFolder) {
  AssetTable table(test_page_assets());
  // The probe pages and the sound generated beside them at build time.
  std::filesystem::path dir = std::filesystem::path(VDH_BINARY_DIR) / "tests" / "shell" / "probe-page";
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // An asset path is the file's path relative to the folder, with forward slashes and a leading
    // slash: a/b.js becomes /a/b.js.
    std::string path = "/" + std::filesystem::relative(e.path(), dir).generic_string();
    auto served = table.read(path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(*served, fakes::read_file(e.path())) << path;
  }
  EXPECT_EQ(table.size(), files);
  auto r = table.serve("/page.js");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.mime, "text/javascript");
  // The generator records the script module's digest for the policy.
  EXPECT_TRUE(table.script_digest().starts_with("'sha256-")) << table.script_digest();
}

TEST(AssetTable, MissingOrCorruptAssetsAre404) {
  const std::string text = "<!doctype html><p>hello</p>";
  const std::string good = brotli(text);
  std::string corrupt = good;
  // Flipping one byte in the middle and the last byte damages the stream while the sizes stay
  // right, so only decoding can reject it.
  corrupt[corrupt.size() / 2] ^= 0x5a;
  corrupt.back() ^= 0x33;
  const std::string truncated = good.substr(0, good.size() / 2);
  // Each entry gives path, compressed bytes, compressed size and expected decompressed size; the
  // last two give that size off by one either way, so even the good bytes must be refused.
  const EmbeddedAsset files[] = {
      {"/index.html", bytes(good), good.size(), text.size()},
      {"/corrupt.html", bytes(corrupt), corrupt.size(), text.size()},
      {"/truncated.html", bytes(truncated), truncated.size(), text.size()},
      {"/wrong-size.html", bytes(good), good.size(), text.size() + 1},
      {"/too-small.html", bytes(good), good.size(), text.size() - 1},
  };
  AssetTable table({files, ""});
  auto ok = table.serve("/index.html");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, text);
  EXPECT_EQ(ok.mime, "text/html; charset=utf-8");
  // Lookup is exact and case-sensitive, and a path without its leading slash, or an empty one, is
  // not found.
  for (const char* path : {"/corrupt.html", "/truncated.html", "/wrong-size.html", "/too-small.html", "/nope.html",
                           "/INDEX.HTML", "index.html", ""}) {
    auto r = table.serve(path);
    EXPECT_EQ(r.status, 404) << path;
  }
}

TEST(AssetTable, RequestAddressesMapToAssetPaths) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"app://main/", "/index.html"},
      {"app://main", "/index.html"},
      {"app://main/index.html", "/index.html"},
      {"app://main/assets/index-Ab1.js?v=3#top", "/assets/index-Ab1.js"},
      {"app://main/fonts/a%20b.woff2", "/fonts/a b.woff2"},
      {"app://main/assets/pixelarticons/LICENSE", "/assets/pixelarticons/LICENSE"},
      {"app://other/index.html", std::nullopt},
      {"app://mainx/index.html", std::nullopt},
      {"https://main/index.html", std::nullopt},
      {"app://main/%2e%2e/%2e%2e/etc/passwd", std::nullopt},
      {"app://main/a/../b", std::nullopt},
      {"app://main/a%00b", std::nullopt},
      {"app://main/a%4", std::nullopt},
      {"app://main/a%zz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_path_for_uri(c.uri), c.path) << c.uri;
}

TEST(AssetTable, MimeTypes) {
  // The extension picks the type whatever its case, as .PNG shows; a file named LICENSE is plain
  // text, and an unknown extension falls back to application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-CcRaBU0u.js", "text/javascript"},
      {"/assets/index-D6F_FAC9.css", "text/css"},
      {"/fonts/x.woff2", "font/woff2"},
      {"/assets/pixelarticons/sword.svg", "image/svg+xml"},
      {"/assets/title.png", "image/png"},
      {"/assets/hero-cavern.webp", "image/webp"},
      {"/sounds/match-found.wav", "audio/wav"},
      {"/assets/pixelarticons/LICENSE", "text/plain; charset=utf-8"},
      {"/assets/PICTURE.PNG", "image/png"},
      {"/data.bin", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

}  // namespace
}  // namespace vdh::shell
