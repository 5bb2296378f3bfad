#pragma once
// The installation pipeline and the install command.
#include <filesystem>

#include "app/app_handle.hpp"
#include "app/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::install {

struct InstallResult {
  std::filesystem::path game_dir;
  std::filesystem::path java;  // the Java executable that runs the game
  Json vanilla;                // the vanilla version document
  Json forge;                  // the Forge version document
  Json version;                // the service's LauncherVersion
};

// Runs the pipeline under Launcher.install_lock.
Result<InstallResult> run_install(AppHandle& app, Launcher& st, bool quick);

// The install command: the LauncherVersion.
Result<Json> install_command(AppHandle& app, Launcher& st, bool quick);

}  // namespace vdh::install
