#pragma once
// Everything an installation test needs: a temporary installation base, the mirror on its
// own HTTPS server, a FakeAppHandle and a Launcher pointing at it, and a step context whose
// progress reports are recorded.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "context/launcher.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/https_server.hpp"
#include "fakes/mirror.hpp"
#include "fakes/test_support.hpp"
#include "install/steps.hpp"

namespace vdh::fakes {

struct ProgressReport {
  std::string stage;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool downloading = false;
  bool operator==(const ProgressReport&) const = default;
};

class InstallWorld {
 public:
  explicit InstallWorld(MirrorOptions options = {});

  TempDir dir;
  HttpsServer server;
  Mirror mirror;
  FakeAppHandle app;
  std::unique_ptr<Launcher> launcher;

  // The installation base (the app data folder) and its game folder.
  std::filesystem::path base() const { return dir.path() / "data"; }
  std::filesystem::path game() const { return base() / "game"; }

  // A context for calling one step directly; its reports land in `reports()`.
  install::StepContext ctx();
  std::vector<ProgressReport> reports() const;
  void clear_reports();

  // The "progress" events the app handle received, as reports.
  std::vector<ProgressReport> events() const;
  // Clears the server's request log once entries still being logged have landed (the
  // server logs a request just after its answer went out).
  void clear_log();
  // The request log once it has settled.
  std::vector<LoggedRequest> requests() const;
  // Requests the mirror answered for GET of this path.
  std::size_t gets(const std::string& path) const;

 private:
  mutable std::mutex m_;
  std::vector<ProgressReport> reports_;
  install::ProgressCallback callback_;
};

// Every regular file below `root`, as relative generic paths, sorted.
std::vector<std::string> files_below(const std::filesystem::path& root);

}  // namespace vdh::fakes
