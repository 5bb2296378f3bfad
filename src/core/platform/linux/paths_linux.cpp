/*
 * Linux answers to the path queries: the data folder comes from XDG_DATA_HOME or
 * HOME/.local/share, the executable from the /proc/self/exe link, and a base is absolute when it
 * starts with a slash.
 */
#include <cstdlib>

#include "platform/paths.hpp"

namespace vdh::platform {

Result<std::filesystem::path> user_data_dir() {
  // A relative or empty XDG_DATA_HOME is ignored; HOME=/home/a then gives /home/a/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return fail(Error::framework("unknown path: no home folder"));
  return std::filesystem::path(home) / ".local" / "share";
}

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(Error::io(ec));
  return exe;
}

bool is_absolute_base(std::string_view text) { return !text.empty() && text.front() == '/'; }

std::string folder_open_argument(std::string_view target) { return std::string(target); }

}  // namespace vdh::platform
