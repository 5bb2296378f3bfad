#include "update/self_install.hpp"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fmt/format.h>

#include "platform/c_file.hpp"
#include "platform/paths.hpp"
#include "platform/tree.hpp"

namespace vdh::update {

namespace fs = std::filesystem;

namespace {

Error install_error(const fs::path& target, const Error& cause) {
  return Error::update(fmt::format("cannot install the update at {}: {}", target.string(), cause.text()));
}

constexpr std::size_t kSuffixLength = 8;

std::string random_suffix() {
  std::random_device rd;
  return fmt::format("{:08x}", rd());
}

std::string fresh_prefix(const fs::path& target) { return fmt::format(".{}.update-", target.filename().string()); }

bool is_fresh_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kSuffixLength) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Creates the file exclusively so that nothing else's file is ever overwritten.
Result<void> write_new_file(const fs::path& file, std::string_view data) {
  std::FILE* f = platform::open_c_file(file, "wbx");
  if (!f) return fail(Error::io_errno(errno));
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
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
    return fail(Error::io_errno(err ? err : EIO));
  }
  return {};
}

}  // namespace

Result<fs::path> running_executable() { return platform::running_executable(); }

Result<void> replace_executable(const fs::path& target_in, std::string_view package) {
  std::error_code ec;
  // Replace the file itself, not a link that points at it.
  fs::path target = fs::canonical(target_in, ec);
  if (ec) return fail(install_error(target_in, Error::io(ec)));
  auto status = fs::status(target, ec);
  if (ec) return fail(install_error(target, Error::io(ec)));
  if (!fs::is_regular_file(status)) return fail(install_error(target, Error::update("not a regular file")));

  fs::path fresh = target.parent_path() / (fresh_prefix(target) + random_suffix());
  if (auto w = write_new_file(fresh, package); !w) return fail(install_error(target, w.error()));
  auto perms = status.permissions() | fs::perms::owner_read | fs::perms::owner_exec;
  fs::permissions(fresh, perms, fs::perm_options::replace, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return fail(install_error(target, Error::io(ec)));
  }
  if (auto moved = platform::replace_running_file(fresh, target); !moved) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return fail(install_error(target, moved.error()));
  }
  return {};
}

void remove_update_leftovers(const fs::path& executable) {
  std::error_code ec;
  fs::path target = fs::canonical(executable, ec);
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
