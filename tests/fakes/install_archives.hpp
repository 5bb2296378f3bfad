#pragma once
// Archives built in memory for the installation stand-ins: zip/jar files (libzip) and
// gzip-compressed tar files (ustar + zlib), including hostile ones (links, "../" names).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vdh::fakes {

struct ArchiveEntry {
  enum class Kind { File, Dir, Symlink, Hardlink };
  std::string name;
  std::string data;           // file content, or the link target
  Kind kind = Kind::File;
  std::uint32_t mode = 0644;  // permission bits
};

ArchiveEntry file_entry(std::string name, std::string data, std::uint32_t mode = 0644);
ArchiveEntry dir_entry(std::string name);
ArchiveEntry symlink_entry(std::string name, std::string target);
ArchiveEntry hardlink_entry(std::string name, std::string target);

// A zip archive with these entries, in order (links as Unix symlink entries).
std::string make_zip(const std::vector<ArchiveEntry>& entries);
// `base` (a zip) with these entries added or replaced.
std::string add_to_zip(const std::string& base, const std::vector<ArchiveEntry>& entries);
// `zip` with every entry's recorded uncompressed size (local and central headers) set to
// `size`, the data left as it is: a bomb's header, or an entry that unpacks beyond it.
std::string with_recorded_sizes(std::string zip, std::uint32_t size);
// A .tar.gz with these entries, in order.
std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

// Hex digests.
std::string sha1_hex(const std::string& bytes);
std::string sha256_hex(const std::string& bytes);

}  // namespace vdh::fakes
