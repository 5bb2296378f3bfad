#pragma once
// The page's files, carried brotli-compressed inside the executable and served
// decompressed from memory under one origin.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vdh::shell {

inline constexpr std::string_view kPageOrigin = "app://main";
inline constexpr std::string_view kPageUrl = "app://main/";

// One entry of a generated table.
struct EmbeddedAsset {
  std::string_view path;  // begins with "/"
  const unsigned char* data;
  std::size_t size;       // compressed bytes
  std::size_t original_size;
};

// A generated table and the script digest ("'sha256-...'") of its script module, if any.
struct EmbeddedAssets {
  std::span<const EmbeddedAsset> files;
  std::string_view script_digest;
};

struct AssetResponse {
  int status = 404;
  std::string mime;
  std::string body;
};

// "text/javascript" for modules, "text/html; charset=utf-8" for pages, and so on.
std::string_view mime_type_for(std::string_view path);

// The asset path of a request to the page's origin: query and fragment dropped, percent
// escapes decoded, "/" meaning "/index.html". nullopt for another origin or a path that
// tries to leave the root.
std::optional<std::string> asset_path_for_uri(std::string_view uri);

class AssetTable {
 public:
  explicit AssetTable(EmbeddedAssets assets) : assets_(assets) {}

  // The decompressed bytes; nullopt when the path is unknown or its data is corrupt.
  std::optional<std::string> read(std::string_view path) const;
  // 200 with the bytes and MIME type, or 404.
  AssetResponse serve(std::string_view path) const;
  std::size_t size() const { return assets_.files.size(); }
  std::string_view script_digest() const { return assets_.script_digest; }
  const EmbeddedAssets& assets() const { return assets_; }

 private:
  const EmbeddedAsset* find(std::string_view path) const;
  EmbeddedAssets assets_;
};

}  // namespace vdh::shell
