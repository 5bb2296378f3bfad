#include "install/download/download.hpp"

namespace vdh::install {

Result<bool> download_file(net::Client&, const DownloadItem&) { return fail("not available yet"); }
Result<void> download_all(net::Client&, std::vector<DownloadItem>, std::string_view, const ProgressCallback&) {
  return fail("not available yet");
}
std::string hash_hex(std::string_view, std::string_view) { return {}; }
std::string to_hex(std::string_view) { return {}; }
std::filesystem::path part_path(const std::filesystem::path& path) {
  auto p = path;
  p.replace_extension("part");
  return p;
}
void emit_progress(AppHandle& app, std::string_view stage, std::uint64_t done, std::uint64_t total, bool downloading) {
  (void)app.emit("progress", Json{{"stage", stage}, {"done", done}, {"total", total}, {"downloading", downloading}});
}

}  // namespace vdh::install
