/*
 * Wraps std::filesystem so that each error_code comes back as a failed Result carrying Error::io,
 * not as an exception. The recursive walks use the default iterator options, which never descend
 * into a linked folder. Each loop stops at the first iteration error and reports it once the loop
 * ends. walk_tree hands entries to the callback in iterator order, a folder before its contents,
 * and stops at the first failed callback.
 */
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

Result<void> walk_tree(const fs::path& dir, const std::function<Result<void>(const fs::path&, EntryKind)>& each) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status looks at the link itself, so a link to a folder is reported as Link, not
    // Folder.
    auto st = it->symlink_status(ec);
    if (ec) break;
    EntryKind kind = fs::is_symlink(st)       ? EntryKind::Link
                     : fs::is_directory(st)    ? EntryKind::Folder
                     : fs::is_regular_file(st) ? EntryKind::File
                                               : EntryKind::Other;
    if (auto r = each(it->path(), kind); !r) return r;
  }
  if (ec) return fail(Error::io(ec));
  return {};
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
  // A path that does not exist removes nothing and sets no error, so this succeeds.
  fs::remove_all(path, ec);
  if (ec) return fail(Error::io(ec));
  return {};
}

Result<void> remove_contents(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> entries;
  // Entries are gathered before any removal so that deleting does not disturb the directory
  // iteration.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return fail(Error::io(ec));
  // Every entry is tried; the first failure is told.
  std::error_code first;
  for (const auto& e : entries)
    if (fs::remove_all(e, ec); ec && !first) first = ec;
  if (first) return fail(Error::io(first));
  return {};
}

}  // namespace vdh::platform
