/*
 * Checks names and relative paths taken from downloaded documents before they reach the disk, and
 * builds on-disk paths from relative paths that passed the check. Every check rejects control
 * bytes through the shared has_control scan. join_relative adds each "/"-separated part to the
 * folder on its own.
 */
#include "install/names.hpp"

namespace vdh::install {

namespace {

// Bytes are read as unsigned, so only 0x00–0x1f and DEL count; UTF-8 bytes of 0x80 and above pass.
bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

bool is_plain_name(std::string_view name) {
  // A leading "." rules out ".", ".." and hidden names in one test.
  if (name.empty() || name.front() == '.' || has_control(name)) return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

bool is_mod_file_name(std::string_view name) {
  // A name made only of ".jar" fails on its leading dot.
  if (name.size() <= 3 || !name.ends_with(".jar") || name.front() == '.') return false;
  // A ".." inside a name without a separator is an ordinary name.
  return name.find_first_of("/:\\") == std::string_view::npos && !has_control(name);
}

// Each "/"-separated part is checked in turn: "com/x/a.jar" passes, while "a//b", "a/./b" and a
// trailing "/" each yield a failing part.
bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || has_control(path)) return false;
  if (path.find_first_of("\\:") != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool is_sha1_hex(std::string_view text) {
  if (text.size() != 40) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Each part is added with its own /=, so the folder's native separator is used between parts.
std::filesystem::path join_relative(const std::filesystem::path& folder, std::string_view relative) {
  std::filesystem::path out = folder;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = relative.find('/', start);
    out /= std::string(relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

}  // namespace vdh::install
