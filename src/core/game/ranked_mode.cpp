/*
 * Switches a game folder into ranked mode and back. Entering moves jars in mods that are not in
 * the managed list into mods/.ranked-off. It also saves the pack lines of options.txt to packs.txt
 * there and removes them from options.txt, and backs up oculus.properties before disabling shaders
 * in it. Leaving moves the jars back, merges the saved pack lines into options.txt and renames the
 * oculus backup into config.
 */
#include "game/ranked_mode.hpp"

#include <cerrno>
#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "net/json.hpp"
#include "platform/c_file.hpp"
#include "util/text.hpp"

namespace fs = std::filesystem;

namespace vdh::game {

namespace {

constexpr std::string_view kOffDir = ".ranked-off";
constexpr std::string_view kManaged = ".vdh-managed.json";

bool is_pack_line(std::string_view line) {
  return line.starts_with("resourcePacks:") || line.starts_with("incompatibleResourcePacks:");
}

bool is_jar_name(std::string_view name) { return name.size() > 3 && name.ends_with(".jar"); }

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// The whole file as text; a missing file, a read error and invalid UTF-8 all fail.
Result<std::string> read_text(const fs::path& file) {
  std::FILE* f = platform::open_c_file(file, "rb");
  if (!f) return fail(Error::io_errno(errno));
  std::string data;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool bad = std::ferror(f) != 0;
  int err = errno;
  std::fclose(f);
  if (bad) return fail(Error::io_errno(err ? err : EIO));
  if (!is_valid_utf8(data)) return fail(Error::io_message("stream did not contain valid UTF-8"));
  return data;
}

// Written beside the file and renamed over it: the old file stays whole until the new one is.
Result<void> write_replace(const fs::path& file, std::string_view content) {
  fs::path tmp = file;
  tmp += ".vdh-tmp";
  std::FILE* f = platform::open_c_file(tmp, "wb");
  if (!f) return fail(Error::io_errno(errno));
  // errno only where the call failed: an earlier, unrelated failure must not name this one.
  int err = 0;
  if (std::fwrite(content.data(), 1, content.size(), f) != content.size()) err = errno ? errno : EIO;
  if (std::fclose(f) != 0 && !err) err = errno ? errno : EIO;
  std::error_code ec;
  if (err) {
    fs::remove(tmp, ec);
    return fail(Error::io_errno(err));
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return fail(Error::io(ec));
  }
  return {};
}

bool something_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

struct Entry {
  fs::path name;     // as stored
  std::string text;  // for matching: invalid UTF-8 replaced
};

// The folder's entries; one that cannot be read ends the listing early.
Result<std::vector<Entry>> list_entries(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(Error::io(ec));
  std::vector<Entry> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    fs::path name = it->path().filename();
    out.push_back({name, lossy_utf8(platform::utf8_path(name))});
  }
  return out;
}

std::set<std::string, std::less<>> read_managed_list(const fs::path& file) {
  std::set<std::string, std::less<>> names;
  auto doc = load_json_file(file);
  // Anything other than an array of strings, including a failed load, yields an empty set, so
  // every jar is set aside. A single non-string entry discards the whole list.
  if (!doc || !doc->is_array()) return {};
  for (const Json& v : *doc) {
    if (!v.is_string()) return {};
    names.insert(v.get<std::string>());
  }
  return names;
}

Result<void> rename_entry(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(Error::io(ec));
  return {};
}

// A jar that an earlier leave kept in the set-aside folder (its name was taken in mods) gets
// a name that no leave restores, instead of being overwritten.
Result<void> keep_earlier_copy(const fs::path& off, const Entry& e) {
  fs::path target = off / e.name;
  if (!something_at(target)) return {};
  // Tries name.kept, then name.kept-2, name.kept-3 and so on until a name is free. For example,
  // with a.jar.kept taken, the old copy becomes a.jar.kept-2. These names no longer end in .jar,
  // so leave never moves them back.
  for (int i = 1;; ++i) {
    fs::path kept = off / e.name;
    kept += i == 1 ? std::string(".kept") : fmt::format(".kept-{}", i);
    if (!something_at(kept)) return rename_entry(target, kept);
  }
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, nl - pos);
    // A "\r" is dropped only right before a "\n"; a last line without a line end keeps its "\r".
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    pos = nl + 1;
  }
  return lines;
}

std::vector<std::string> options_lines_without_packs(std::string_view text) {
  std::vector<std::string> kept;
  for (auto& line : split_lines(text))
    if (!is_pack_line(line)) kept.push_back(std::move(line));
  return kept;
}

std::string disable_shaders_text(std::string_view text) {
  constexpr std::string_view from = "enableShaders=true";
  constexpr std::string_view to = "enableShaders=false";
  std::string out;
  std::size_t pos = 0;
  // Each search resumes after the previous replacement, so an inserted "enableShaders=false" is
  // never matched again. No line boundary is needed, so "enableShaders=trueX" becomes
  // "enableShaders=falseX".
  for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

Result<void> enter_ranked_mode(const fs::path& game) {
  // Leaving first restores whatever an earlier entry set aside, so packs.txt is not overwritten
  // with pack lines read from an options.txt that was already stripped.
  if (auto r = leave_ranked_mode(game); !r) return r;
  fs::path mods = game / "mods";
  fs::path off = mods / kOffDir;
  auto managed = read_managed_list(mods / kManaged);

  std::error_code ec;
  fs::create_directories(off, ec);
  if (ec) return fail(Error::io(ec));

  auto entries = list_entries(mods);
  if (!entries) return fail(entries.error());
  for (const auto& e : *entries) {
    if (!is_jar_name(e.text) || managed.contains(e.text)) continue;
    if (auto r = keep_earlier_copy(off, e); !r) return r;
    if (auto r = rename_entry(mods / e.name, off / e.name); !r) return r;
  }

  // A missing or unreadable options.txt skips the pack step. packs.txt is written before
  // options.txt is stripped, so the pack lines exist in one of the two files at every point.
  if (auto options = read_text(game / "options.txt")) {
    std::vector<std::string> packs;
    for (auto& line : split_lines(*options))
      if (is_pack_line(line)) packs.push_back(std::move(line));
    if (auto r = write_replace(off / "packs.txt", join_lines(packs)); !r) return r;
    if (auto r = write_replace(game / "options.txt", join_lines(options_lines_without_packs(*options)) + "\n"); !r)
      return r;
  }

  auto oculus = read_text(game / "config" / "oculus.properties");
  if (!oculus) return {};
  if (auto r = write_replace(off / "oculus.properties", *oculus); !r) return r;
  return write_replace(game / "config" / "oculus.properties", disable_shaders_text(*oculus));
}

Result<void> leave_ranked_mode(const fs::path& game) {
  fs::path mods = game / "mods";
  fs::path off = mods / kOffDir;
  auto entries = list_entries(off);
  if (!entries) return {};  // never in ranked mode
  for (const auto& e : *entries) {
    // A jar whose name is taken again in mods stays set aside. The next enter renames it to a
    // .kept name before moving the newer jar in.
    if (!is_jar_name(e.text) || something_at(mods / e.name)) continue;
    if (auto r = rename_entry(off / e.name, mods / e.name); !r) return r;
  }

  if (auto packs = read_text(off / "packs.txt")) {
    std::string options;
    fs::path options_file = game / "options.txt";
    if (something_at(options_file)) {
      // An options.txt that exists but cannot be read must not be replaced by the pack
      // lines alone; packs.txt stays for the next try.
      auto read = read_text(options_file);
      if (!read) return fail(read.error());
      options = std::move(*read);
    }
    // The current pack lines are dropped and the saved ones appended, skipping empty ones. When
    // options.txt is absent, the file is created from the saved pack lines alone.
    auto lines = options_lines_without_packs(options);
    for (auto& line : split_lines(*packs))
      if (!line.empty()) lines.push_back(std::move(line));
    if (auto r = write_replace(options_file, join_lines(lines) + "\n"); !r) return r;
    std::error_code ec;
    // packs.txt is removed only after options.txt has been written, so a failure in between leaves
    // it for the next leave.
    fs::remove(off / "packs.txt", ec);
    if (ec) return fail(Error::io(ec));
  }

  fs::path backup = off / "oculus.properties";
  if (something_at(backup)) {
    fs::path config = game / "config";
    std::error_code ec;
    fs::create_directories(config, ec);
    if (ec) return fail(Error::io(ec));
    return rename_entry(backup, config / "oculus.properties");
  }
  return {};
}

}  // namespace vdh::game
