/*
 * Wraps libzip for read-only access. open first checks that the file can be opened and then opens
 * the archive, whose handle Impl owns and discards on destruction. entry reports an entry's name
 * and size and, from Unix external attributes, its type and permission bits. read streams an entry
 * through a 64 KiB buffer to a sink and stops if the data outgrows the recorded size, and read_all
 * collects that stream into one string. is_contained_entry_name checks a name before it is joined
 * below an extraction folder.
 */
#include "util/zip.hpp"

#include <zip.h>

#include <cerrno>
#include <fstream>

#include "platform/c_file.hpp"

namespace vdh::util {

namespace {

// These are the Unix st_mode file-type bits in octal: the mask, symbolic link, regular file and
// directory.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeLink = 0120000;
constexpr std::uint32_t kTypeFile = 0100000;
constexpr std::uint32_t kTypeDir = 0040000;

Error archive_error(zip_error_t* e) { return Error::archive(zip_error_strerror(e)); }

Error archive_error(zip_t* za) { return archive_error(zip_get_error(za)); }

}  // namespace

struct ZipReader::Impl {
  zip_t* za = nullptr;
  ~Impl() {
    if (za) zip_discard(za);
  }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::~ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;

Result<ZipReader> ZipReader::open(const std::filesystem::path& file) {
  {
    // Opening is the file system's business; only the format is the archive reader's.
    errno = 0;
    std::ifstream probe(file, std::ios::binary);
    // A failed stream that left errno at 0 still reports ENOENT, so the error is always an errno
    // value.
    if (!probe) return fail(Error::io_errno(errno ? errno : ENOENT));
  }
  int code = 0;
  zip_t* za = zip_open(platform::utf8_path(file).c_str(), ZIP_RDONLY, &code);
  if (!za) {
    zip_error_t e;
    // zip_open reports only a numeric code, so the code is turned into a zip_error_t to get its
    // text.
    zip_error_init_with_code(&e, code);
    Error err = archive_error(&e);
    zip_error_fini(&e);
    return fail(std::move(err));
  }
  auto impl = std::make_unique<Impl>();
  impl->za = za;
  return ZipReader(std::move(impl));
}

std::uint64_t ZipReader::size() const {
  // A negative count from libzip means failure and is reported as zero entries.
  zip_int64_t n = zip_get_num_entries(impl_->za, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

Result<ZipEntry> ZipReader::entry(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(impl_->za, index, 0, &st) < 0) return fail(archive_error(impl_->za));
  ZipEntry e;
  e.index = index;
  if (st.valid & ZIP_STAT_NAME) e.name = st.name;
  if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
  e.is_dir = !e.name.empty() && e.name.back() == '/';
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(impl_->za, index, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX) {
    // Unix zip writers keep st_mode in the upper 16 bits of the external attributes. Only the
    // file, directory and untyped cases keep their low twelve bits (permissions plus setuid,
    // setgid and sticky), so a symlink gets no mode.
    std::uint32_t mode = attr >> 16;
    std::uint32_t type = mode & kTypeMask;
    if (type == kTypeLink) e.is_symlink = true;
    if (type == kTypeDir) e.is_dir = true;
    if (type == kTypeFile || type == kTypeDir || type == 0) e.unix_mode = mode & 07777;
  }
  return e;
}

Result<void> ZipReader::read(std::uint64_t index, const std::function<Result<void>(std::string_view)>& sink) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(impl_->za, index, 0, &st) < 0) return fail(archive_error(impl_->za));
  zip_file_t* f = zip_fopen_index(impl_->za, index, 0);
  if (!f) return fail(archive_error(impl_->za));
  char buf[64 * 1024];
  Result<void> out;
  std::uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      out = fail(archive_error(zip_file_get_error(f)));
      break;
    }
    if (n == 0) break;
    // Callers size their limits by the recorded sizes: an entry may not unpack beyond its own.
    total += static_cast<std::uint64_t>(n);
    if ((st.valid & ZIP_STAT_SIZE) && total > st.size) {
      out = fail(Error::archive(std::string(kEntryBeyondItsSize)));
      break;
    }
    if (auto r = sink(std::string_view(buf, static_cast<std::size_t>(n))); !r) {
      out = r;
      break;
    }
  }
  // The entry is closed on every path out of the loop, whether it ends in success or failure.
  zip_fclose(f);
  return out;
}

Result<std::string> ZipReader::read_all(std::uint64_t index) const {
  std::string data;
  auto r = read(index, [&](std::string_view chunk) -> Result<void> {
    data.append(chunk);
    return {};
  });
  if (!r) return fail(r.error());
  return data;
}

bool is_contained_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
  }
  // The loop walks the '/'-separated parts, including an empty last one after a trailing slash.
  // "a/../b" fails at its middle part and "a/.." at its last part, while "a/b/" passes.
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace vdh::util
