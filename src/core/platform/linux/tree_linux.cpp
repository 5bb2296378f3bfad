#include "platform/tree.hpp"

namespace vdh::platform {

namespace fs = std::filesystem;

Result<void> make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(Error::io(ec));
  return {};
}

Result<std::vector<fs::path>> list_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) out.push_back(it->path());
  if (ec) return fail(Error::io(ec));
  return out;
}

Result<void> rename_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(Error::io(ec));
  return {};
}

Result<void> replace_running_file(const fs::path& fresh, const fs::path& target) {
  // The kernel keeps the running image; the name moves to the new file at once.
  return rename_file(fresh, target);
}

Result<void> remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return fail(Error::io(ec));
  return {};
}

}  // namespace vdh::platform
