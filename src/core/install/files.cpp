#include "install/files.hpp"

#include <cerrno>
#include <fstream>

namespace vdh::install {

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(path, ec);
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

std::filesystem::path temp_sibling(const std::filesystem::path& path) {
  auto p = path;
  p += ".tmp";
  return p;
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  auto tmp = temp_sibling(path);
  {
    errno = 0;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(Error::io_errno(errno ? errno : EIO));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      int e = errno ? errno : EIO;
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return fail(Error::io_errno(e));
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return fail(Error::io(ec));
  }
  return {};
}

Result<void> copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto tmp = temp_sibling(to);
  std::error_code ec;
  std::filesystem::copy_file(from, tmp, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(tmp, to, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return fail(Error::io(ec));
  }
  return {};
}

Result<void> make_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(Error::io(ec));
  return {};
}

}  // namespace vdh::install
