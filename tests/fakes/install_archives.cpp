/*
 * Builds archives in memory for tests: zips through libzip working on a scratch file,
 * gzip-compressed ustar tars written header by header, and hex digests through OpenSSL. make_zip
 * and add_to_zip share edit_zip, which writes any base to disk, adds or overwrites entries and
 * reads the result back. with_recorded_sizes patches size fields in finished zip bytes.
 * make_tar_gz concatenates tar_header blocks, padded file data and a closing zero area, then
 * compresses the whole in one gzip pass.
 */
#include "fakes/install_archives.hpp"

#include <openssl/evp.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "fakes/test_support.hpp"

namespace vdh::fakes {

ArchiveEntry file_entry(std::string name, std::string data, std::uint32_t mode) {
  return {std::move(name), std::move(data), ArchiveEntry::Kind::File, mode};
}
ArchiveEntry dir_entry(std::string name) { return {std::move(name), {}, ArchiveEntry::Kind::Dir, 0755}; }
ArchiveEntry symlink_entry(std::string name, std::string target) {
  return {std::move(name), std::move(target), ArchiveEntry::Kind::Symlink, 0777};
}
ArchiveEntry hardlink_entry(std::string name, std::string target) {
  return {std::move(name), std::move(target), ArchiveEntry::Kind::Hardlink, 0644};
}

namespace {

[[noreturn]] void zip_fail(const char* what, zip_error_t* e) {
  throw std::runtime_error(std::string(what) + ": " + zip_error_strerror(e));
}

// The buffer source borrows e.data without copying it, and libzip reads it at zip_close, while
// entries is still alive. Symlink and hardlink entries store their target as file content.
std::string edit_zip(const std::string* base, const std::vector<ArchiveEntry>& entries) {
  // libzip edits files; a scratch file keeps this simple.
  TempDir scratch("vdh-zip");
  const std::string tmpl = (scratch / "archive.zip").string();
  if (base && base->empty()) base = nullptr;  // libzip opens no empty file
  if (base) {
    std::ofstream out(tmpl, std::ios::binary | std::ios::trunc);
    out << *base;
  }
  int code = 0;
  // With a base, the written file is opened for editing; without one, a new archive is created,
  // truncating anything there.
  zip_t* za = zip_open(tmpl.c_str(), base ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    zip_fail("zip open", &e);
  }
  for (const auto& e : entries) {
    zip_int64_t idx;
    if (e.kind == ArchiveEntry::Kind::Dir) {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* s = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = s ? zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
      // zip_file_add takes over the source only on success, so a failed add frees it here.
      if (idx < 0 && s) zip_source_free(s);
    }
    if (idx < 0) zip_fail("zip add", zip_get_error(za));
    // The type bits are the Unix ones for directory, symlink and regular file. A hardlink entry is
    // stored as a regular file.
    std::uint32_t type = e.kind == ArchiveEntry::Kind::Dir ? 0040000 : e.kind == ArchiveEntry::Kind::Symlink ? 0120000 : 0100000;
    // Type and mode go into the upper 16 bits, where Unix-made zips keep st_mode. For example, a
    // 0644 file stores (0100000 | 0644) << 16.
    zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, (type | e.mode) << 16);
  }
  // libzip writes the archive only at close, so the bytes are read back afterwards.
  if (zip_close(za) < 0) zip_fail("zip close", zip_get_error(za));
  std::ifstream in(tmpl, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Writes value as zero-padded octal in width-1 digits plus a NUL, as tar's numeric fields need.
// For example, width 8 and value 0644 give "0000644" and a NUL. A value needing more digits keeps
// only its leading width-1 digits.
void octal(char* field, std::size_t width, std::uint64_t value) {
  std::string digits = fmt::format("{:0{}o}", value, width - 1);
  std::memcpy(field, digits.data(), std::min(digits.size(), width - 1));
  field[width - 1] = '\0';
}

// Fills one 512-byte ustar header. A name over 100 bytes is split at the last '/' at or before
// offset 155, and the part before it goes to the prefix field. For example, a 120-byte name whose
// last such slash is at 30 stores a 30-byte prefix and an 89-byte name. The function throws when
// no slash fits or the remainder still exceeds 100.
void tar_header(std::string& out, const ArchiveEntry& e) {
  char h[512];
  std::memset(h, 0, sizeof h);
  std::string name = e.name;
  std::string prefix;
  if (name.size() > 100) {
    auto cut = name.rfind('/', 155);
    if (cut == std::string::npos || name.size() - cut - 1 > 100) throw std::runtime_error("tar name too long: " + name);
    prefix = name.substr(0, cut);
    name = name.substr(cut + 1);
  }
  std::memcpy(h, name.data(), name.size());
  octal(h + 100, 8, e.mode);
  octal(h + 108, 8, 1000);
  octal(h + 116, 8, 1000);
  // Only files record a size, since links and directories have no data blocks.
  octal(h + 124, 12, e.kind == ArchiveEntry::Kind::File ? e.data.size() : 0);
  octal(h + 136, 12, 1700000000);
  // The checksum is summed with its own field set to eight spaces, as the format requires.
  std::memset(h + 148, ' ', 8);
  h[156] = e.kind == ArchiveEntry::Kind::File ? '0' : e.kind == ArchiveEntry::Kind::Dir ? '5'
         : e.kind == ArchiveEntry::Kind::Symlink ? '2' : '1';
  if (e.kind == ArchiveEntry::Kind::Symlink || e.kind == ArchiveEntry::Kind::Hardlink) {
    if (e.data.size() > 100) throw std::runtime_error("tar link target too long");
    std::memcpy(h + 157, e.data.data(), e.data.size());
  }
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  std::memcpy(h + 265, "user", 4);
  std::memcpy(h + 297, "user", 4);
  std::memcpy(h + 345, prefix.data(), prefix.size());
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  // The checksum is written as six octal digits, then the NUL from snprintf, then a space.
  std::snprintf(h + 148, 8, "%06o", sum);
  h[155] = ' ';
  out.append(h, sizeof h);
}

// One deflate call with Z_FINISH into a buffer sized by deflateBound, so no output loop is needed.
// windowBits 15 + 16 makes zlib write a gzip wrapper instead of a zlib one.
std::string gzip(const std::string& raw) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&zs, raw.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  return out;
}

// Hashes in one call and spells each byte as two lower-case hex digits, high nibble first.
std::string digest(const EVP_MD* md, const std::string& bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, md, nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += hex[d[i] >> 4];
    out += hex[d[i] & 15];
  }
  return out;
}

}  // namespace

std::string make_zip(const std::vector<ArchiveEntry>& entries) { return edit_zip(nullptr, entries); }

std::string add_to_zip(const std::string& base, const std::vector<ArchiveEntry>& entries) {
  return edit_zip(&base, entries);
}

// Every local header and central directory signature found gets its 4-byte little-endian size
// overwritten. A match too close to the end to hold the field is skipped.
std::string with_recorded_sizes(std::string zip, std::uint32_t size) {
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  // Local headers keep the size at offset 22, central directory headers at 24.
  for (std::size_t at = 0; (at = zip.find("PK\x03\x04", at)) != std::string::npos; at += 4)
    if (at + 26 <= zip.size()) put32(at + 22, size);
  for (std::size_t at = 0; (at = zip.find("PK\x01\x02", at)) != std::string::npos; at += 4)
    if (at + 28 <= zip.size()) put32(at + 24, size);
  return zip;
}

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::string raw;
  for (const auto& e : entries) {
    tar_header(raw, e);
    if (e.kind == ArchiveEntry::Kind::File) {
      raw += e.data;
      // Pads file data to the next 512-byte boundary. For example, 700 bytes get 324 zero bytes,
      // and 1024 bytes get none.
      raw.append((512 - e.data.size() % 512) % 512, '\0');
    }
  }
  // Two zero blocks close the archive.
  raw.append(1024, '\0');
  return gzip(raw);
}

std::string sha1_hex(const std::string& bytes) { return digest(EVP_sha1(), bytes); }
std::string sha256_hex(const std::string& bytes) { return digest(EVP_sha256(), bytes); }

}  // namespace vdh::fakes
