/*
 * Thin entry points over DownloadEngine: one file or a whole list is added to a fresh engine and
 * run, with progress counted from the engine's completion callback. The file also holds helpers
 * for digests, temporary paths and progress events.
 */
#include "install/download/download.hpp"

#include "install/download/engine.hpp"
#include "util/digest.hpp"

namespace vdh::install {

Result<bool> download_file(net::Client& client, const DownloadItem& item, const DownloadOptions& options) {
  DownloadEngine engine(client, options);
  engine.add(item);
  bool fetched = false;
  auto done = engine.run([&](std::size_t, bool f) { fetched = f; });
  if (!done) return std::unexpected(std::move(done.error()));
  return fetched;
}

Result<void> download_all(net::Client& client, std::vector<DownloadItem> items, std::string_view stage,
                          const ProgressCallback& progress, const DownloadOptions& options) {
  const std::uint64_t total = items.size();
  DownloadEngine engine(client, options);
  for (auto& item : items) engine.add(std::move(item));
  items.clear();
  auto report = [&](std::uint64_t done, bool downloading) {
    if (progress) progress(stage, done, total, downloading);
  };
  report(0, false);
  std::uint64_t done = 0;
  bool downloading = false;
  // One callback may report several items at once, and each advances done by one. downloading
  // stays true once any item has been fetched.
  return engine.run([&](std::size_t count, bool fetched) {
    downloading = downloading || fetched;
    for (std::size_t i = 0; i < count; ++i) report(++done, downloading);
  });
}

std::string hash_hex(std::string_view bytes, std::string_view expected) {
  return digest_hex(expected.size() == 64 ? DigestKind::Sha256 : DigestKind::Sha1, bytes);
}

std::string to_hex(std::string_view bytes) { return vdh::to_hex(bytes); }

std::filesystem::path part_path(const std::filesystem::path& path) {
  auto p = path;
  // Only the last extension is replaced, so lib.jar becomes lib.part and a name without an
  // extension gains .part. Two paths that differ only in extension share a part path.
  p.replace_extension("part");
  return p;
}

void emit_progress(AppHandle& app, std::string_view stage, std::uint64_t done, std::uint64_t total, bool downloading) {
  (void)app.emit("progress", Json{{"stage", stage}, {"done", done}, {"total", total}, {"downloading", downloading}});
}

}  // namespace vdh::install
