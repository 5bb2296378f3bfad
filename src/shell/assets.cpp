#include "assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <array>
#include <utility>

#include "util/text.hpp"

namespace vdh::shell {

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wav", "audio/wav"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  }};
  // Only the last path component counts, and only its last dot: "/js/App.MJS" gives ".MJS", which
  // is lowered to ".mjs" and maps to text/javascript. An unknown extension gets
  // application/octet-stream.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    // LICENSE and the like
    return "text/plain; charset=utf-8";
  }
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

namespace {

}  // namespace

std::optional<std::string> asset_path_for_uri(std::string_view uri) {
  std::string_view origin = kPageOrigin;
  if (uri.substr(0, origin.size()) != origin) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (rest.empty()) rest = "/";
  if (rest.front() != '/') return std::nullopt;  // app://mainx/... is another host
  auto end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);

  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      // An escape needs two more characters: "%4" at the end fails, and "%41" decodes to 'A'. A
      // decoded NUL is refused too.
      if (i + 2 >= rest.size()) return std::nullopt;
      int hi = hex_digit_value(rest[i + 1]);
      int lo = hex_digit_value(rest[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      char c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') return std::nullopt;
      path.push_back(c);
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  // The table has no such keys, but a decoded "/../" must never look like one.
  if (path.find("/../") != std::string::npos || path.ends_with("/..") || path.find('\\') != std::string::npos)
    return std::nullopt;
  if (path == "/") path = "/index.html";
  return path;
}

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  for (const auto& a : assets_.files)
    if (a.path == path) return &a;
  return nullptr;
}

std::optional<std::string> AssetTable::read(std::string_view path) const {
  const EmbeddedAsset* a = find(path);
  if (!a) return std::nullopt;
  // The stream is decoded in one shot into a buffer of the recorded size. A stream that needs more
  // room fails, and one that yields fewer bytes is refused below, so every result has exactly
  // original_size bytes.
  std::string out(a->original_size, '\0');
  std::size_t out_size = out.size();
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
  if (BrotliDecoderDecompress(a->size, a->data, &out_size, dst) != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  if (out_size != a->original_size) return std::nullopt;
  return out;
}

AssetResponse AssetTable::serve(std::string_view path) const {
  AssetResponse r;
  auto bytes = read(path);
  if (!bytes) {
    // Unknown paths and corrupt data alike give the same 404 reply.
    r.status = 404;
    r.mime = "text/plain; charset=utf-8";
    r.body = "not found";
    return r;
  }
  r.status = 200;
  r.mime = std::string(mime_type_for(path));
  r.body = std::move(*bytes);
  return r;
}

}  // namespace vdh::shell
