/*
 * Installs a vanilla Minecraft client below the game folder. It finds the version in the manifest
 * and downloads its version document. It then fetches the client jar and the allowed libraries,
 * unpacks the natives, and finally fetches the asset index and every asset object. Each JSON
 * document is read back from disk after download_file writes it. Library paths and the asset index
 * id are checked before any library is fetched. extract_natives checks every natives jar in a
 * first pass and keeps the readers open, then writes the files in a second pass.
 */
#include "install/minecraft.hpp"

#include <fmt/format.h>

#include "install/files.hpp"
#include "install/names.hpp"
#include "util/text.hpp"
#include "util/zip.hpp"

namespace vdh::install {

namespace fs = std::filesystem;

namespace {

// This is a case-sensitive suffix match on the flat file name, so "x.DLL" is not taken as a
// native.
bool is_native_file(std::string_view name) {
  return name.ends_with(".dll") || name.ends_with(".so") || name.ends_with(".dylib") || name.ends_with(".jnilib");
}

// A native's flat file name: it must not leave the natives folder.
bool is_safe_native_name(std::string_view name) {
  // An empty name, "." or ".." would name the natives folder itself or its parent rather than a
  // file in it.
  if (name.empty() || name == "." || name == "..") return false;
  // Control characters, both slashes and ':' are refused, so the name stays one plain component on
  // Windows as well as Unix.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '\\' || c == ':' || c == '/') return false;
  return true;
}

// One native to write: which opened reader in jars holds it, the entry index in that jar, and its
// flat target name.
struct NativeFile {
  std::size_t jar;
  std::uint64_t entry;
  std::string name;
};

// Streams the entry's chunks into the new file that replace_file provides; a failed read or write
// fails the whole replacement.
Result<void> write_entry_atomic(const util::ZipReader& zip, std::uint64_t index, const fs::path& target) {
  return replace_file(target, [&](platform::NewFile& out) {
    return zip.read(index, [&](std::string_view chunk) { return out.write(chunk); });
  });
}

}  // namespace

Result<void> extract_natives(const fs::path& libraries, const LibraryList& allowed, const fs::path& natives) {
  if (auto r = make_dirs(natives); !r) return r;
  std::vector<util::ZipReader> jars;
  std::vector<NativeFile> files;
  // Each search starts just past the previous hit, so every natives library is visited once, in
  // list order.
  for (auto at = find_natives_library(allowed, 0); at; at = find_natives_library(allowed, *at + 1)) {
    const Json* artifact = library_artifact_object(*allowed[*at]);
    std::string rel = artifact ? json_str(*artifact, "path") : std::string();
    // A library without an artifact object gets an empty path, and that path must pass the same
    // check.
    if (!is_safe_relative_path(rel)) return fail(fmt::format("bad library path {}", lossy_utf8(rel)));
    auto zip = util::ZipReader::open(join_relative(libraries, rel));
    if (!zip) return fail(zip.error());
    for (std::uint64_t i = 0; i < zip->size(); ++i) {
      auto e = zip->entry(i);
      if (!e) return fail(e.error());
      if (e->is_dir) continue;
      auto slash = e->name.rfind('/');
      // Only the part after the last '/' is kept, e.g. "linux/x64/liblwjgl.so" becomes
      // "liblwjgl.so", so natives from nested folders land side by side.
      std::string name = slash == std::string::npos ? e->name : e->name.substr(slash + 1);
      // Non-native entries are skipped before the name check, so odd names of other files never
      // fail the step.
      if (!is_native_file(name)) continue;
      if (!is_safe_native_name(name) || e->is_symlink)
        return fail(fmt::format("bad native file {} in {}", lossy_utf8(e->name), lossy_utf8(rel)));
      // jars.size() is this jar's future index, because the reader is pushed only after its
      // entries are listed.
      files.push_back({jars.size(), i, std::move(name)});
    }
    jars.push_back(std::move(*zip));
  }
  // Writing starts only after every jar has passed its checks, so a bad jar fails the step before
  // any native is written.
  for (const auto& f : files) {
    fs::path target = natives / f.name;
    if (entry_exists(target)) continue;  // never overwritten; the first of equal names wins
    if (auto r = write_entry_atomic(jars[f.jar], f.entry, target); !r) return r;
  }
  return {};
}

// An index that is not an object, or one without an "objects" object, gives an empty list rather
// than an error.
Result<std::vector<DownloadItem>> asset_items(const Json& index, const fs::path& objects, const std::string& object_base) {
  std::vector<DownloadItem> items;
  if (!index.is_object()) return items;
  auto obj = index.find("objects");
  if (obj == index.end() || !obj->is_object()) return items;
  items.reserve(obj->size());
  for (const auto& [name, entry] : obj->items()) {
    std::string hash = json_str(entry, "hash");
    if (!is_sha1_hex(hash)) return fail(fmt::format("bad asset hash {}", lossy_utf8(hash)));
    std::string prefix = hash.substr(0, 2);
    // A hash starting "ab" becomes object_base/ab/<hash> as the url and objects/ab/<hash> as the
    // file; the hash itself is the expected digest.
    items.push_back(DownloadItem{fmt::format("{}/{}/{}", object_base, prefix, hash), objects / prefix / hash, hash});
  }
  return items;
}

Result<Json> install_minecraft(const StepContext& ctx, const fs::path& game, const std::string& minecraft) {
  auto resp =
      ctx.client.send_checked(ctx.get(ctx.settings.version_manifest_base + "/mc/game/version_manifest_v2.json"));
  if (!resp) return fail(resp.error());
  auto manifest = net::body_json(*resp);
  if (!manifest) return fail(manifest.error());

  const Json* entry = nullptr;
  if (manifest->is_object()) {
    auto versions = manifest->find("versions");
    if (versions != manifest->end() && versions->is_array()) {
      for (const auto& v : *versions) {
        // The id must equal the requested version exactly; the first match wins.
        if (v.is_object() && v.contains("id") && v["id"].is_string() && v["id"].get<std::string>() == minecraft) {
          entry = &v;
          break;
        }
      }
    }
  }
  if (!entry) return fail(fmt::format("unknown Minecraft version {}", minecraft));
  // Only a version the manifest lists reaches this check, so an unlisted one reports "unknown"
  // even when its name is also bad.
  if (!is_plain_name(minecraft)) return fail(fmt::format("bad Minecraft version {}", lossy_utf8(minecraft)));

  const fs::path version_dir = game / "versions" / minecraft;
  const fs::path version_file = version_dir / (minecraft + ".json");
  if (auto r = download_file(ctx.client, DownloadItem{json_str(*entry, "url"), version_file, json_str(*entry, "sha1")},
                             ctx.downloads());
      !r)
    return fail(r.error());
  auto vanilla = load_json_file(version_file);
  if (!vanilla) return fail(vanilla.error());

  // Everything this document names on disk is checked before any of it is written.
  const fs::path libraries = game / "libraries";
  // The libraries are filtered for ctx.system, and the same list drives both the downloads and the
  // natives extraction.
  LibraryList allowed = allowed_libraries(*vanilla, ctx.system);
  if (auto r = check_library_paths(allowed); !r) return fail(r.error());
  const Json empty = Json::object();
  const Json& asset_index = vanilla->is_object() && vanilla->contains("assetIndex") ? (*vanilla)["assetIndex"] : empty;
  std::string index_id = json_str(asset_index, "id");
  if (!is_plain_name(index_id)) return fail(fmt::format("bad asset index id {}", lossy_utf8(index_id)));

  std::vector<DownloadItem> items;
  const Json& downloads = vanilla->is_object() && vanilla->contains("downloads") ? (*vanilla)["downloads"] : empty;
  const Json& client = downloads.is_object() && downloads.contains("client") ? downloads["client"] : empty;
  // The client jar goes first in the same batch as the libraries, under the "libraries" progress
  // stage.
  items.push_back(DownloadItem{json_str(client, "url"), version_dir / (minecraft + ".jar"), json_str(client, "sha1")});
  for (const Json* lib : allowed) {
    auto item = library_item(libraries, *lib);
    if (!item) return fail(item.error());
    // An empty optional adds no download for that library.
    if (*item) items.push_back(std::move(**item));
  }
  if (auto r = download_all(ctx.client, std::move(items), "libraries", ctx.progress, ctx.downloads()); !r)
    return fail(r.error());

  // Natives are unpacked only after the downloads, because they are read from the library jars on
  // disk.
  if (auto r = extract_natives(libraries, allowed, game / "natives"); !r) return fail(r.error());

  const fs::path assets = game / "assets";
  const fs::path index_file = assets / "indexes" / (index_id + ".json");
  if (auto r = download_file(ctx.client,
                             DownloadItem{json_str(asset_index, "url"), index_file, json_str(asset_index, "sha1")},
                             ctx.downloads());
      !r)
    return fail(r.error());
  auto index = load_json_file(index_file);
  if (!index) return fail(index.error());
  auto objects = asset_items(*index, assets / "objects", ctx.settings.asset_object_base);
  if (!objects) return fail(objects.error());
  if (auto r = download_all(ctx.client, std::move(*objects), "assets", ctx.progress, ctx.downloads()); !r)
    return fail(r.error());
  return *vanilla;
}

}  // namespace vdh::install
