/*
 * File-system helpers for the install steps: an existence check that counts links, and whole-file
 * writes that go through a temporary sibling so the final path only ever holds a complete file.
 */
#include "install/files.hpp"

#include <cerrno>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/new_file.hpp"
#include "platform/tree.hpp"

namespace vdh::install {

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as an entry, while any
  // error counts as no entry.
  auto st = std::filesystem::symlink_status(path, ec);
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

std::filesystem::path temp_sibling(const std::filesystem::path& path) {
  auto p = path;
  p += ".tmp";
  return p;
}

Result<void> replace_file(const std::filesystem::path& path,
                          const std::function<Result<void>(platform::NewFile&)>& fill) {
  auto tmp = temp_sibling(path);
  auto file = platform::NewFile::create(tmp);
  if (!file) return fail(file.error());
  Result<void> r = fill(**file);
  // The file is closed before the rename, and a close error fails the whole replace.
  if (r) r = (*file)->close();
  std::error_code ec;
  if (r) {
    std::filesystem::rename(tmp, path, ec);
    if (ec) r = fail(Error::io(ec));
  }
  // After fill, close or rename fails, the temporary file is removed, and an error in that removal
  // is ignored.
  if (!r) std::filesystem::remove(tmp, ec);
  return r;
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return replace_file(path, [&](platform::NewFile& out) { return out.write(bytes); });
}

Result<void> copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
  // errno is cleared first so a stale value is not reported; ENOENT is used when opening sets
  // none.
  errno = 0;
  std::ifstream in(from, std::ios::binary);
  if (!in) return fail(Error::io_errno(errno ? errno : ENOENT));
  return replace_file(to, [&](platform::NewFile& out) -> Result<void> {
    std::vector<char> buf(256 * 1024);
    for (;;) {
      errno = 0;
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      std::streamsize n = in.gcount();
      if (n > 0) {
        if (auto r = out.write(std::string_view(buf.data(), static_cast<std::size_t>(n))); !r) return r;
      }
      // eof after a short read means the whole file was copied. Any other failed state is a read
      // error, reported as EIO when errno is unset.
      if (in.eof()) return {};
      if (!in) return fail(Error::io_errno(errno ? errno : EIO));
    }
  });
}

Result<void> make_dirs(const std::filesystem::path& dir) { return platform::make_dirs(dir); }

}  // namespace vdh::install
