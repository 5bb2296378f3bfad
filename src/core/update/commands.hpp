#pragma once
// boot and install_update.
#include <filesystem>

#include "context/app_handle.hpp"
#include "context/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::update {

// A BootInfo: {version, required, update, website}.
Result<Json> boot(AppHandle& app, Launcher& st);
// On success the program restarts through the AppHandle and nothing is answered.
Result<void> install_update(AppHandle& app, Launcher& st);
// The same, putting the new launcher at `executable` instead of the running program's file.
Result<void> install_update(AppHandle& app, Launcher& st, const std::filesystem::path& executable);

}  // namespace vdh::update
