/*
 * Implements boot and install_update. boot reports the running version, whether the service's
 * minimum launcher version forces an update, and any update on offer. install_update checks for an
 * update, downloads, verifies and installs it, then exits or restarts through the AppHandle. Both
 * build an updater from the launcher's settings. The install path returns the error of the first
 * step that fails.
 */
#include "update/commands.hpp"

#include <optional>

#include "auth/service.hpp"
#include "context/product.hpp"
#include "update/self_install.hpp"
#include "update/updater.hpp"
#include "util/semver.hpp"

namespace vdh::update {

namespace {

Result<void> run_install(AppHandle& app, Launcher& st, std::optional<std::filesystem::path> executable) {
  auto updater = build_updater(*st.settings);
  if (!updater) return fail(updater.error());
  auto offered = updater->check();
  if (!offered) return fail(offered.error());
  // A check that succeeds but offers nothing counts as a failure for an install.
  if (!*offered) return fail("no update available");
  const Update& update = **offered;

  std::uint64_t done = 0;
  auto package = updater->download(update, [&](std::size_t chunk, std::optional<std::uint64_t> total) {
    // done accumulates across chunks. With a total of 10000, chunks of 4096 and 4096 report done
    // as 4096 and then 8192. total is null when the download gives no usable length.
    done += chunk;
    Json progress = {{"done", done}, {"total", total ? Json(*total) : Json(nullptr)}};
    (void)app.emit("update-progress", progress);  // a page that cannot hear it changes nothing
  });
  if (!package) return fail(package.error());

  // Only a verified package is ever written next to the launcher.
  auto verified = updater->verify(update, std::move(*package));
  if (!verified) return fail(verified.error());
  // The running program's path is looked up only when the caller gave none, and only after the
  // package has been verified.
  if (!executable) {
    auto running = running_executable();
    if (!running) return fail(running.error());
    executable = std::move(*running);
  }
  auto installed = updater->install(*verified, *executable);
  if (!installed) return fail(installed.error());
  // A started installer replaces the launcher's files and starts it again itself.
  if (*installed == Installed::InstallerStarted) {
    app.exit();
  } else {
    app.restart();
  }
  return {};
}

}  // namespace

Result<Json> boot(AppHandle&, Launcher& st) {
  auto running = SemVer::parse(kVersion);
  if (!running) return fail(running.error());
  auto record = auth::fetch_launcher_version(st);
  if (!record) return fail(record.error());
  // A record without minLauncherVersion counts as 0.0.0, so required is false.
  std::string minimum_text = json_string(*record, "minLauncherVersion").value_or("0.0.0");
  auto minimum = SemVer::parse(minimum_text);
  if (!minimum) return fail(minimum.error());

  // An unreachable or broken update endpoint must never stop the launcher from starting.
  Json update = nullptr;
  if (auto updater = build_updater(*st.settings)) {
    // A failure to build the updater or to check leaves update as null instead of failing boot.
    if (auto offered = updater->check(); offered && *offered) update = (*offered)->version.to_string();
  }
  // required is true when the running version is below the minimum, for example 1.2.0 against
  // 1.3.0.
  return Json{{"version", running->to_string()},
              {"required", *running < *minimum},
              {"update", update},
              {"website", st.settings->service_base}};
}

Result<void> install_update(AppHandle& app, Launcher& st) { return run_install(app, st, std::nullopt); }

Result<void> install_update(AppHandle& app, Launcher& st, const std::filesystem::path& executable) {
  return run_install(app, st, executable);
}

}  // namespace vdh::update
