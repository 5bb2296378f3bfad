#pragma once
// The download engine: single files and whole lists (up to 16 at once over libcurl's multi
// interface), each body hashed while it streams into "<name>.part" and renamed into place
// only on a matching digest.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_handle.hpp"
#include "net/http_client.hpp"
#include "util/error.hpp"

namespace vdh::install {

struct DownloadItem {
  std::string url;
  std::filesystem::path path;      // the final file
  std::optional<std::string> sha;  // hex; 64 characters = SHA-256, any other length = SHA-1
  // The listed length: a body of another length fails its attempt, and without a digest a
  // file of another length is not in place.
  std::optional<std::uint64_t> size;
};

// stage, done, total, downloading
using ProgressCallback = std::function<void(std::string_view, std::uint64_t, std::uint64_t, bool)>;

struct DownloadOptions {
  // Items in their skip check or transfer at once.
  std::size_t max_parallel = 16;
  // Requests per file before its last failure is answered.
  int attempts = 3;
  // A transfer that receives nothing for this long fails its attempt.
  std::chrono::seconds stall_timeout{60};
  // Threads that hash files already on disk; 0 = one per core, at most max_parallel.
  unsigned check_threads = 0;
  // Threads that hash received bodies and write them, so the network thread only receives.
  unsigned write_threads = 2;
};

// true when fetched and written, false when already in place.
Result<bool> download_file(net::Client& client, const DownloadItem& item, const DownloadOptions& options = {});

// Fetches every item; answers the first failure and cancels the rest. Items naming the same
// path are fetched once and counted each. `progress` is called only on the calling thread.
Result<void> download_all(net::Client& client, std::vector<DownloadItem> items, std::string_view stage,
                          const ProgressCallback& progress, const DownloadOptions& options = {});

// Lower-case hex digest: SHA-256 when `expected` has exactly 64 characters, else SHA-1.
std::string hash_hex(std::string_view bytes, std::string_view expected);
std::string to_hex(std::string_view bytes);

// The temporary path: the last extension replaced by "part".
std::filesystem::path part_path(const std::filesystem::path& path);

// Emits "progress" {stage, done, total, downloading}; a failed emission is ignored.
void emit_progress(AppHandle& app, std::string_view stage, std::uint64_t done, std::uint64_t total, bool downloading);

}  // namespace vdh::install
