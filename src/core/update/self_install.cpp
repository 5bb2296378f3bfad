/*
 * Installs a verified update package. On Linux, and on Windows when the package is an .exe named
 * like the running launcher, it replaces the launcher's file. Other Windows packages, .exe
 * installers or .msi files, are written to a private file and started detached. replace_executable
 * writes the package beside the target under a dot-prefixed name with a random hex suffix, gives
 * it the target's permissions and swaps it in. remove_update_leftovers later deletes files that
 * match that naming.
 */
#include "update/self_install.hpp"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fmt/format.h>

#include "platform/c_file.hpp"
#include "platform/paths.hpp"
#include "platform/private_file.hpp"
#include "platform/process.hpp"
#include "platform/tree.hpp"
#include "util/text.hpp"

namespace vdh::update {

namespace fs = std::filesystem;

namespace {

Error install_error(const fs::path& target, const Error& cause) {
  return Error::update(fmt::format("cannot install the update at {}: {}", target.string(), cause.text()));
}

constexpr std::size_t kSuffixLength = 8;

std::string random_suffix() {
  std::random_device rd;
  // Lowercase hex, zero-padded to 8 digits, which is the form is_fresh_name expects. For example,
  // 0x1a2b becomes "00001a2b".
  return fmt::format("{:08x}", rd());
}

// For a target "vdh" this gives ".vdh.update-", so the fresh file is named like
// ".vdh.update-00001a2b" in the target's own folder.
std::string fresh_prefix(const fs::path& target) { return fmt::format(".{}.update-", target.filename().string()); }

bool is_fresh_name(std::string_view name, std::string_view prefix) {
  // Requires an exact length and lowercase hex only, so a file such as ".vdh.update-notes" is
  // never taken for a leftover.
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kSuffixLength) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Creates the file exclusively so that nothing else's file is ever overwritten.
Result<void> write_new_file(const fs::path& file, std::string_view data) {
  // The "x" mode makes the open fail when the file already exists.
  std::FILE* f = platform::open_c_file(file, "wbx");
  if (!f) return fail(Error::io_errno(errno));
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // errno is captured right after the call that failed, and the first failure wins over any errno
  // set by later calls.
  int err = ok ? 0 : errno;
  if (std::fflush(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    std::error_code ignored;
    fs::remove(file, ignored);
    // EIO stands in when the failing call left errno at 0.
    return fail(Error::io_errno(err ? err : EIO));
  }
  return {};
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  // Reads `width` bytes starting at `at`, with the most significant byte last. The bytes 80 00 00
  // 00 give 128. Callers must keep at + width within bytes.
  for (std::size_t i = width; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A PE image that Windows starts: "MZ", the "PE" signature where the DOS header points, and
// a file header that marks an executable, not a DLL.
bool is_windows_program(std::string_view bytes) {
  // The 0x40-byte minimum keeps the 4-byte offset read at 0x3c in range.
  if (bytes.size() < 0x40 || !bytes.starts_with("MZ")) return false;
  std::uint32_t pe = little_endian(bytes, 0x3c, 4);
  // Needs 24 bytes at pe: the 4-byte signature and the 20-byte file header that holds the
  // characteristics at pe+22. The subtraction avoids the overflow that pe + 24 could cause.
  if (pe > bytes.size() || bytes.size() - pe < 24) return false;
  if (bytes.substr(pe, 4) != std::string_view("PE\0\0", 4)) return false;
  std::uint32_t characteristics = little_endian(bytes, pe + 22, 2);
  constexpr std::uint32_t kExecutableImage = 0x0002, kDll = 0x2000;
  return (characteristics & kExecutableImage) && !(characteristics & kDll);
}

// Windows Installer packages are compound files.
constexpr std::string_view kCompoundFile("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8);

Error package_error(std::string_view file_name, std::string_view what) {
  return Error::update(fmt::format("the update package {} is {}", lossy_utf8(file_name), what));
}

}  // namespace

Result<fs::path> running_executable() { return platform::running_executable(); }

Result<void> replace_executable(const fs::path& target_in, std::string_view package) {
  std::error_code ec;
  // Replace the file itself, not a link that points at it.
  fs::path target = fs::canonical(target_in, ec);
  // canonical fails on a missing path, so an update is never installed where no file exists yet.
  if (ec) return fail(install_error(target_in, Error::io(ec)));
  auto status = fs::status(target, ec);
  if (ec) return fail(install_error(target, Error::io(ec)));
  if (!fs::is_regular_file(status)) return fail(install_error(target, Error::update("not a regular file")));

  fs::path fresh = target.parent_path() / (fresh_prefix(target) + random_suffix());
  if (auto w = write_new_file(fresh, package); !w) return fail(install_error(target, w.error()));
  // Owner read and execute are added, so the new launcher can run even when the old file lacked
  // them.
  auto perms = status.permissions() | fs::perms::owner_read | fs::perms::owner_exec;
  fs::permissions(fresh, perms, fs::perm_options::replace, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return fail(install_error(target, Error::io(ec)));
  }
  // On every failure after the write, the fresh file is removed so that nothing is left behind.
  if (auto moved = platform::replace_running_file(fresh, target); !moved) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return fail(install_error(target, moved.error()));
  }
  return {};
}

Result<PackageKind> windows_package_kind(std::string_view file_name, std::string_view package,
                                         const fs::path& executable) {
  // Extensions are compared case-insensitively, so "Setup.EXE" is treated as an .exe.
  const std::string name = ascii_lower(file_name);
  if (name.ends_with(".msi")) {
    if (!package.starts_with(kCompoundFile)) return fail(package_error(file_name, "not a Windows Installer package"));
    return PackageKind::InstallerPackage;
  }
  if (name.ends_with(".exe")) {
    if (!is_windows_program(package)) return fail(package_error(file_name, "not a Windows program"));
    // A name matching the running file's name, ignoring ASCII case, makes the package a
    // replacement. "VDH.exe" beside a running "vdh.exe" is an Executable, and any other .exe is an
    // Installer.
    if (name == ascii_lower(platform::utf8_path(executable.filename()))) return PackageKind::Executable;
    return PackageKind::Installer;
  }
  return fail(package_error(file_name, "neither a Windows program nor a Windows Installer package"));
}

Result<InstallerCommand> installer_command(PackageKind kind, const fs::path& file) {
  switch (kind) {
    case PackageKind::Installer:
      return InstallerCommand{file, {"/S", "/UPDATE"}};
    case PackageKind::InstallerPackage: {
      auto msiexec = platform::system_program("msiexec.exe");
      if (!msiexec) return fail(msiexec.error());
      // msiexec runs the package with /i, /passive and /norestart.
      return InstallerCommand{*msiexec, {"/i", platform::utf8_path(file), "/passive", "/norestart"}};
    }
    // An Executable is swapped in rather than run, so it falls through to the failure.
    case PackageKind::Executable:
      break;
  }
  return fail(Error::update("the update package is not an installer"));
}

Result<void> start_installer(PackageKind kind, std::string_view package) {
  auto start_error = [](const Error& cause) {
    return Error::update(fmt::format("cannot start the update installer: {}", cause.text()));
  };
  // A folder of its own under a fresh name: nothing planted can be run in the package's place.
  auto file = platform::write_private_file(
      kind == PackageKind::InstallerPackage ? "vdh-launcher-update.msi" : "vdh-launcher-update.exe", package);
  if (!file) return fail(start_error(file.error()));
  auto command = installer_command(kind, *file);
  // A failing installer_command is folded into started, so the written file is removed in one
  // place.
  Result<void> started = command ? platform::spawn_detached(command->program, command->args)
                                 : Result<void>(fail(command.error()));
  if (!started) {
    platform::remove_private_file(*file);
    return fail(start_error(started.error()));
  }
  // The file stays for the installer; it lives in the temporary folder.
  return {};
}

Result<Installed> install_package(std::string_view file_name, std::string_view package, const fs::path& executable,
                                  const platform::Descriptor& system) {
  // On Linux the package always replaces the file and is never checked for a kind.
  if (system.os_name == "linux") {
    if (auto r = replace_executable(executable, package); !r) return fail(r.error());
    return Installed::Replaced;
  }
  // Other systems fail before anything is written.
  if (system.os_name != "windows")
    return fail(Error::update(fmt::format("installing updates is not supported on {}", system.os_name)));
  auto kind = windows_package_kind(file_name, package, executable);
  if (!kind) return fail(kind.error());
  if (*kind == PackageKind::Executable) {
    if (auto r = replace_executable(executable, package); !r) return fail(r.error());
    return Installed::Replaced;
  }
  if (auto r = start_installer(*kind, package); !r) return fail(r.error());
  return Installed::InstallerStarted;
}

void remove_update_leftovers(const fs::path& executable) {
  std::error_code ec;
  fs::path target = fs::canonical(executable, ec);
  // Any filesystem error ends the cleanup quietly, and no failure is reported.
  if (ec) return;
  const std::string prefix = fresh_prefix(target);
  fs::directory_iterator it(target.parent_path(), ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    if (!is_fresh_name(platform::utf8_path(it->path().filename()), prefix)) continue;
    // Only files (or a link of that name, never what it points at); a folder is not ours.
    auto type = it->symlink_status(ec).type();
    if (ec || (type != fs::file_type::regular && type != fs::file_type::symlink)) continue;
    fs::remove(it->path(), ec);
  }
}

}  // namespace vdh::update
