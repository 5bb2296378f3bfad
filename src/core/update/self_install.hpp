#pragma once
// Installing a verified update package: the launcher executable put in place of the running
// one, or on Windows an installer started.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.hpp"
#include "util/error.hpp"

namespace vdh::update {

// The file the running launcher was started from.
Result<std::filesystem::path> running_executable();

// Writes `package` under a fresh name in the target's folder, makes it executable and renames
// it over `target`, so the target is always either the old file or the whole new one.
// Call only with a package whose signature has been verified.
Result<void> replace_executable(const std::filesystem::path& target, std::string_view package);

// Removes the fresh files an interrupted replace_executable left beside `executable` (a kill
// between their creation and the rename). Call only while no update of this launcher runs.
void remove_update_leftovers(const std::filesystem::path& executable);

// What a Windows update package is, by the file name it was published under, checked
// against its bytes: a program named as the launcher's own executable is the new launcher;
// another program is an installer; a .msi is a Windows Installer package.
enum class PackageKind { Executable, Installer, InstallerPackage };
Result<PackageKind> windows_package_kind(std::string_view file_name, std::string_view package,
                                         const std::filesystem::path& executable);

// How an installer is started for an update: silent (or, for msiexec, with only its progress
// shown, so that a per-machine package can still ask for elevation) and without a reboot.
struct InstallerCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};
Result<InstallerCommand> installer_command(PackageKind kind, const std::filesystem::path& file);

// Writes the installer into a fresh private file and starts it, unwatched; a failed start
// removes the file again. The launcher must end afterwards so that its files can be replaced.
Result<void> start_installer(PackageKind kind, std::string_view package);

enum class Installed { Replaced, InstallerStarted };

// Installs a verified package published under `file_name`: it replaces `executable`, or on
// Windows, when it is an installer, it is started instead.
Result<Installed> install_package(std::string_view file_name, std::string_view package,
                                  const std::filesystem::path& executable,
                                  const platform::Descriptor& system = platform::host_descriptor());

}  // namespace vdh::update
