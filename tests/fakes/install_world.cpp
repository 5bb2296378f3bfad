/*
 * Assembles the pieces of an installation test and gives settled views of what happened. The
 * constructor creates the base folder and a progress callback that appends each report under m_.
 * ctx() hands that callback to a step together with the launcher's client and settings. requests()
 * waits until the server's log stops growing, and gets and clear_log build on it.
 */
#include "fakes/install_world.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vdh::fakes {

namespace fs = std::filesystem;

// Members start in declaration order, so the server exists before the mirror and launcher use its
// URL.
InstallWorld::InstallWorld(MirrorOptions options)
    : dir("vdh-install"),
      mirror(server, std::move(options)),
      app(dir.path() / "data"),
      launcher(make_launcher(settings_for(server.base_url()))) {
  fs::create_directories(base());
  callback_ = [this](std::string_view stage, std::uint64_t done, std::uint64_t total, bool downloading) {
    std::lock_guard lock(m_);
    reports_.push_back({std::string(stage), done, total, downloading});
  };
}

install::StepContext InstallWorld::ctx() { return install::StepContext{*launcher->client, *launcher->settings, callback_}; }

std::vector<ProgressReport> InstallWorld::reports() const {
  std::lock_guard lock(m_);
  return reports_;
}

void InstallWorld::clear_reports() {
  std::lock_guard lock(m_);
  reports_.clear();
}

std::vector<LoggedRequest> InstallWorld::requests() const {
  auto seen = server.requests();
  // Polls every 20 ms and returns once two reads in a row have the same length. This catches
  // requests the server logs just after their answer.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto now = server.requests();
    if (now.size() == seen.size()) return now;
    seen = std::move(now);
  }
}

std::size_t InstallWorld::gets(const std::string& path) const {
  auto all = requests();
  return std::count_if(all.begin(), all.end(), [&](const LoggedRequest& r) { return r.method == "GET" && r.path == path; });
}

void InstallWorld::clear_log() {
  (void)requests();
  server.clear_log();
}

std::vector<ProgressReport> InstallWorld::events() const {
  std::vector<ProgressReport> out;
  for (const auto& e : app.events_named("progress"))
    out.push_back({e.payload.value("stage", ""), e.payload.value("done", std::uint64_t{0}),
                   e.payload.value("total", std::uint64_t{0}), e.payload.value("downloading", false)});
  return out;
}

std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  // An error ends the walk quietly, leaving whatever was gathered. Symlinks are listed as entries
  // too.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() || it->is_symlink()) out.push_back(fs::relative(it->path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vdh::fakes
