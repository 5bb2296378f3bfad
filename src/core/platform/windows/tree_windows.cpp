// Walks on verbatim (\\?\) paths with FindFirstFileExW: libstdc++'s directory_iterator and
// remove_all stop at 260 characters even with that prefix.
#include <windows.h>

#include <functional>

#include "platform/tree.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

namespace fs = std::filesystem;

namespace {

// Either code means the entry is already gone, so removal treats both as done.
bool missing(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// Calls `each` for every entry of the folder (not . and ..).
Result<void> for_each_entry(const std::wstring& dir, const std::function<Result<void>(const WIN32_FIND_DATAW&)>& each) {
  WIN32_FIND_DATAW data;
  // FindExInfoBasic skips short 8.3 names and LARGE_FETCH asks for bigger batches; the \* pattern
  // matches every name in dir.
  HANDLE h = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return fail(win::last_error());
  Result<void> result;
  // continue in a do-while jumps to the condition, so skipping . or .. still fetches the next
  // entry, with result still true.
  do {
    std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    result = each(data);
  } while (result && FindNextFileW(h, &data));
  // Read before FindClose can change it; at the folder's end FindNextFileW leaves
  // ERROR_NO_MORE_FILES.
  DWORD e = GetLastError();
  FindClose(h);
  // A failure from each wins, since FindNextFileW was not called after it and e is then stale.
  if (!result) return result;
  if (e != ERROR_NO_MORE_FILES) return fail(win::error_from(e));
  return {};
}

bool is_folder(DWORD attrs) { return attrs & FILE_ATTRIBUTE_DIRECTORY; }
bool is_link(DWORD attrs) { return attrs & FILE_ATTRIBUTE_REPARSE_POINT; }

Result<void> remove_verbatim(const std::wstring& path, DWORD attrs) {
  // Reparse points are removed as themselves and never entered, so a junction's target keeps its
  // contents.
  if (is_folder(attrs) && !is_link(attrs)) {
    auto inner = for_each_entry(path, [&](const WIN32_FIND_DATAW& d) {
      return remove_verbatim(path + L"\\" + d.cFileName, d.dwFileAttributes);
    });
    if (!inner) return inner;
  }
  // A read-only file cannot be deleted as it is.
  if (attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
  // Folders, folder links included, go through RemoveDirectoryW and everything else through
  // DeleteFileW; an entry already gone counts as removed.
  BOOL ok = is_folder(attrs) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
  if (!ok && !missing(GetLastError())) return fail(win::last_error());
  return {};
}

// Collects files only, named in the caller's form (shown joined with each name, not the verbatim
// path), recursing into folders and skipping every reparse point.
Result<void> list_verbatim(const std::wstring& dir, const fs::path& shown, std::vector<fs::path>& out) {
  return for_each_entry(dir, [&](const WIN32_FIND_DATAW& d) -> Result<void> {
    if (is_link(d.dwFileAttributes)) return {};
    if (is_folder(d.dwFileAttributes)) return list_verbatim(dir + L"\\" + d.cFileName, shown / d.cFileName, out);
    out.push_back(shown / d.cFileName);
    return {};
  });
}

Result<void> walk_verbatim(const std::wstring& dir, const fs::path& shown,
                          const std::function<Result<void>(const fs::path&, EntryKind)>& each) {
  return for_each_entry(dir, [&](const WIN32_FIND_DATAW& d) -> Result<void> {
    fs::path path = shown / d.cFileName;
    // Junctions and symbolic links alike are reparse points; neither is entered.
    EntryKind kind = is_link(d.dwFileAttributes)     ? EntryKind::Link
                     : is_folder(d.dwFileAttributes) ? EntryKind::Folder
                     : (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) ? EntryKind::Other
                                                                    : EntryKind::File;
    // Each entry is reported before its folder is entered, and a failure from each stops the whole
    // walk.
    if (auto r = each(path, kind); !r) return r;
    if (kind == EntryKind::Folder) return walk_verbatim(dir + L"\\" + d.cFileName, path, each);
    return {};
  });
}

}  // namespace

// An existing folder is success; any other entry of that name fails with ERROR_ALREADY_EXISTS.
Result<void> make_dirs(const fs::path& dir) {
  std::wstring path = win::verbatim(dir);
  DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (is_folder(attrs)) return {};
    return fail(win::error_from(ERROR_ALREADY_EXISTS));
  }
  fs::path parent = dir.parent_path();
  // Parents are made first, stopping at the root or at a path that is its own parent; for C:\a\b,
  // C:\a is made and then b.
  if (!parent.empty() && parent != dir && parent != dir.root_path()) {
    auto up = make_dirs(parent);
    if (!up) return up;
  }
  // ERROR_ALREADY_EXISTS here means the entry appeared after the check, and it is taken as
  // success.
  if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return fail(win::last_error());
  return {};
}

Result<std::vector<fs::path>> list_files(const fs::path& dir) {
  std::vector<fs::path> out;
  auto r = list_verbatim(win::verbatim(dir), dir, out);
  if (!r) return fail(r.error());
  return out;
}

Result<void> walk_tree(const fs::path& dir, const std::function<Result<void>(const fs::path&, EntryKind)>& each) {
  return walk_verbatim(win::verbatim(dir), dir, each);
}

Result<void> rename_file(const fs::path& from, const fs::path& to) {
  // MOVEFILE_REPLACE_EXISTING overwrites an existing target; without MOVEFILE_COPY_ALLOWED a move
  // across volumes fails.
  if (!MoveFileExW(win::verbatim(from).c_str(), win::verbatim(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return fail(win::last_error());
  return {};
}

Result<void> replace_running_file(const fs::path& fresh, const fs::path& target) {
  const std::wstring to = win::verbatim(target);
  // Process id and tick count make the name unique, such as app.exe.old-1234-567890, so an earlier
  // leftover does not block the move.
  const std::wstring aside = to + L".old-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
  // A running executable can be renamed but not overwritten, so the target is moved aside first.
  if (!MoveFileExW(to.c_str(), aside.c_str(), 0)) return fail(win::last_error());
  if (!MoveFileExW(win::verbatim(fresh).c_str(), to.c_str(), 0)) {
    DWORD e = GetLastError();
    // Puts the old file back so the target is not left missing; the result of that restore is
    // ignored.
    MoveFileExW(aside.c_str(), to.c_str(), 0);
    return fail(win::error_from(e));
  }
  // Still running, so usually refused; a later update or the installer clears it.
  DeleteFileW(aside.c_str());
  return {};
}

Result<void> remove_tree(const fs::path& path) {
  std::wstring v = win::verbatim(path);
  DWORD attrs = GetFileAttributesW(v.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    // A path that does not exist counts as already removed.
    if (missing(GetLastError())) return {};
    return fail(win::last_error());
  }
  return remove_verbatim(v, attrs);
}

Result<void> remove_contents(const fs::path& dir) {
  const std::wstring v = win::verbatim(dir);
  // Every entry is tried; the first failure is told.
  Result<void> first;
  auto walked = for_each_entry(v, [&](const WIN32_FIND_DATAW& d) -> Result<void> {
    auto r = remove_verbatim(v + L"\\" + d.cFileName, d.dwFileAttributes);
    // first starts as success, so it keeps only the earliest failure; the callback always returns
    // success, so listing goes on.
    if (!r && first) first = r;
    return {};
  });
  // Only a failure to list dir itself overrides the entries' errors; dir itself is kept.
  if (!walked) return walked;
  return first;
}

}  // namespace vdh::platform
