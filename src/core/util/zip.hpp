#pragma once
// Reading zip archives (jars, the Java runtime package) with libzip.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vdh::util {

struct ZipEntry {
  std::uint64_t index = 0;
  std::string name;          // as stored, "/" separators
  std::uint64_t size = 0;    // uncompressed
  bool is_dir = false;       // the name ends with "/"
  bool is_symlink = false;   // Unix external attributes say so
  std::optional<std::uint32_t> unix_mode;  // permission bits when the archive records them
};

inline constexpr std::string_view kEntryBeyondItsSize = "zip entry unpacks beyond its recorded size";

class ZipReader {
 public:
  // Fails with the file system's text when the file cannot be opened, else the archive
  // reader's text.
  static Result<ZipReader> open(const std::filesystem::path& file);
  ~ZipReader();
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;

  std::uint64_t size() const;
  Result<ZipEntry> entry(std::uint64_t index) const;
  // Streams the uncompressed bytes of one entry; the sink's failure ends the read. An entry
  // that unpacks to more than its recorded size fails with kEntryBeyondItsSize.
  Result<void> read(std::uint64_t index, const std::function<Result<void>(std::string_view)>& sink) const;
  Result<std::string> read_all(std::uint64_t index) const;

 private:
  struct Impl;
  explicit ZipReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The entry's name has no absolute start, no drive, no backslash, no ".." component and no
// control character: extracting it below a folder stays inside that folder.
bool is_contained_entry_name(std::string_view name);

}  // namespace vdh::util
