#pragma once
// The installation pipeline and the install command.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "context/app_handle.hpp"
#include "context/launcher.hpp"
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

// The record's versions with their defaults ("1.20.1", "47.4.0").
std::string record_minecraft(const Json& record);
std::string record_forge(const Json& record);

// [minecraft, forge, mods as received (null when absent)]
Json install_key(const Json& record);

// JSON equality that also tells integers from fractions (1 differs from 1.0).
bool keys_equal(const Json& a, const Json& b);

// The parsed file, or nullopt when it cannot be read or is not JSON.
std::optional<Json> read_json_file(const std::filesystem::path& file);

// (vanilla, Forge) when the installation looks complete: both version files, every
// library file, every listed mod and the profile jar are present, and the libraries that the
// Forge installer built match their listed digests.
std::optional<std::pair<Json, Json>> check_installed(const std::filesystem::path& game, const std::string& minecraft,
                                                     const std::string& forge, const Json& mods);

}  // namespace vdh::install
