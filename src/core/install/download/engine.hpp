#pragma once
// One run of the download engine over a list of files. The calling thread drives libcurl's
// multi interface; digests of files already on disk are computed by a few helper threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "install/download/download.hpp"

namespace vdh::install {

class DownloadEngine {
 public:
  // Called on the calling thread for each finished job: the items it stands for and whether
  // it had to be fetched.
  using OnFinished = std::function<void(std::size_t items, bool fetched)>;

  DownloadEngine(net::Client& client, const DownloadOptions& options);
  ~DownloadEngine();
  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;

  // Items with the same path and source become one job.
  void add(DownloadItem item);
  // Runs every job; the first failure cancels the rest and is answered.
  Result<void> run(const OnFinished& on_finished);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Digest of `expected`'s algorithm over the file equals `expected`, ignoring ASCII case.
bool digest_matches(std::string_view actual_hex, std::string_view expected);

}  // namespace vdh::install
