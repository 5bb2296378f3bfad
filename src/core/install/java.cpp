#include "install/java.hpp"

#include <cerrno>
#include <charconv>
#include <fstream>

#include <fmt/format.h>

#include "install/child.hpp"
#include "install/files.hpp"
#include "install/names.hpp"
#include "install/rules.hpp"
#include "net/json.hpp"
#include "platform/c_file.hpp"
#include "platform/new_file.hpp"
#include "platform/tree.hpp"
#include "util/text.hpp"
#include "util/zip.hpp"

namespace vdh::install {

namespace fs = std::filesystem;

std::optional<fs::path> find_java(const fs::path& folder, bool prefer_javaw, const platform::Descriptor& system) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec) || entry_ec) continue;
    // Only the first folder counts, whatever it holds.
    fs::path candidate = it->path() / fs::path(prefer_javaw ? system.java_game_exe : system.java_console_exe);
    if (entry_exists(candidate)) return candidate;
    return std::nullopt;
  }
  return std::nullopt;
}

Result<void> check_no_links(const fs::path& dest) {
  return platform::walk_tree(dest, [&](const fs::path& path, platform::EntryKind kind) -> Result<void> {
    if (kind == platform::EntryKind::Link || kind == platform::EntryKind::Other)
      return fail(fmt::format("Java package entry is a link or special file: {}",
                              lossy_utf8(platform::utf8_path(path.lexically_relative(dest)))));
    return {};
  });
}

namespace {

Error extract_failed() { return Error::fixed("failed to extract Java"); }

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

Result<ChildRun> run_tar(const fs::path& tar, std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.program = tar;
  spec.args = std::move(args);
  spec.env = {{"LC_ALL", "C"}};
  spec.die_with_launcher = true;
  return run_child(std::move(spec));
}

bool exited_zero(const platform::ExitStatus& st) { return st.code && *st.code == 0; }

std::string too_large(std::uint64_t max_unpacked) {
  return fmt::format("Java package unpacks to more than {} bytes", max_unpacked);
}

// The size column of a `tar --numeric-owner -tv` line: mode, owner/group, size, ...
std::optional<std::uint64_t> listed_size(std::string_view line) {
  for (int field = 0; field < 2; ++field) {
    auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    line.remove_prefix(space);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  std::uint64_t size = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), size);
  if (ec != std::errc() || end == line.data() || (end != line.data() + line.size() && *end != ' ')) return std::nullopt;
  return size;
}

// Lists the archive before anything is written: every member's name must stay inside the
// target. Links are left out of the unpacking (the Linux runtimes carry a few in legal/,
// which the game never reads); any other special member refuses the package, and so do
// members that add up to more than `max_unpacked`.
Result<std::vector<std::string>> check_tar_members(const fs::path& tar, const fs::path& archive,
                                                   std::uint64_t max_unpacked) {
  auto names = run_tar(tar, {"-tPzf", archive.string()});
  if (!names) return fail(names.error());
  if (!exited_zero(names->status)) return fail(extract_failed());
  auto verbose = run_tar(tar, {"--numeric-owner", "-tvPzf", archive.string()});
  if (!verbose) return fail(verbose.error());
  if (!exited_zero(verbose->status)) return fail(extract_failed());
  auto name_lines = lines_of(names->out);
  auto type_lines = lines_of(verbose->out);
  if (name_lines.size() != type_lines.size()) return fail("Java package holds entries that cannot be checked");
  std::vector<std::string> links;
  std::uint64_t unpacked = 0;
  for (std::size_t i = 0; i < name_lines.size(); ++i) {
    std::string_view name = name_lines[i];
    if (!util::is_contained_entry_name(name))
      return fail(fmt::format("Java package entry outside its folder: {}", lossy_utf8(name)));
    char type = type_lines[i].empty() ? '?' : type_lines[i].front();
    if (type == 'l' || type == 'h') {
      links.emplace_back(name);
    } else if (type != '-' && type != 'd') {
      return fail(fmt::format("Java package entry is a link or special file: {}", lossy_utf8(name)));
    }
    auto size = listed_size(type_lines[i]);
    if (!size) return fail("Java package holds entries that cannot be checked");
    unpacked += *size;
    if (*size > max_unpacked || unpacked > max_unpacked) return fail(too_large(max_unpacked));
  }
  return links;
}

Result<void> unpack_tar(const fs::path& archive, const fs::path& dest, std::uint64_t max_unpacked) {
  auto tar = platform::find_in_path("tar");
  if (!tar) return fail(Error::io_errno(ENOENT));
  auto links = check_tar_members(*tar, archive, max_unpacked);
  if (!links) return fail(links.error());
  std::vector<std::string> args = {"-xzf", archive.string(), "-C", dest.string()};
  if (!links->empty()) {
    // Literal, whole-name exclusions: the links are never created.
    args.insert(args.end(), {"--no-wildcards", "--anchored"});
    for (const auto& l : *links) args.push_back("--exclude=" + l);
  }
  auto run = run_tar(*tar, std::move(args));
  if (!run) return fail(run.error());
  if (!exited_zero(run->status)) return fail(extract_failed());
  return check_no_links(dest);
}

// The folder walk, the writes and the removal go through the platform layer: the runtime's
// deepest files pass Windows' 260-character limit below a long installation base.
Result<void> write_zip_entries(const util::ZipReader& zip, const std::vector<util::ZipEntry>& entries,
                               const fs::path& dest) {
  for (const auto& e : entries) {
    fs::path target = dest / fs::path(e.name).relative_path();
    if (e.is_dir) {
      if (auto r = platform::make_dirs(target); !r) return r;
      continue;
    }
    if (auto r = platform::make_dirs(target.parent_path()); !r) return r;
    auto out = platform::NewFile::create(target);
    if (!out) return fail(out.error());
    auto r = zip.read(e.index, [&](std::string_view chunk) { return (*out)->write(chunk); });
    if (!r) return r;
    if (auto closed = (*out)->close(); !closed) return closed;
    // Keep the executable bits the package records (bin/java on a Unix system).
    if (e.unix_mode && (*e.unix_mode & 0111)) {
      std::error_code ec;
      fs::permissions(target, static_cast<fs::perms>(*e.unix_mode & 0777), ec);
    }
  }
  return {};
}

Result<void> unpack_zip(const fs::path& archive, const fs::path& dest, std::uint64_t max_unpacked) {
  auto zip = util::ZipReader::open(archive);
  if (!zip) return fail(zip.error());
  std::vector<util::ZipEntry> entries;
  entries.reserve(zip->size());
  std::uint64_t unpacked = 0;
  for (std::uint64_t i = 0; i < zip->size(); ++i) {
    auto e = zip->entry(i);
    if (!e) return fail(e.error());
    if (!util::is_contained_entry_name(e->name))
      return fail(fmt::format("Java package entry outside its folder: {}", lossy_utf8(e->name)));
    if (e->is_symlink) return fail(fmt::format("Java package entry is a link or special file: {}", lossy_utf8(e->name)));
    // The reader holds every entry to its recorded size, so the sum bounds what is written.
    unpacked += e->size;
    if (e->size > max_unpacked || unpacked > max_unpacked) return fail(too_large(max_unpacked));
    entries.push_back(std::move(*e));
  }
  auto r = write_zip_entries(*zip, entries, dest);
  if (!r) {
    // Nothing of a refused package stays.
    (void)platform::remove_contents(dest);
  }
  return r;
}

}  // namespace

Result<void> unpack_runtime(const fs::path& archive, const fs::path& dest, std::uint64_t max_unpacked) {
  if (archive.filename().string().ends_with(".zip")) return unpack_zip(archive, dest, max_unpacked);
  return unpack_tar(archive, dest, max_unpacked);
}

namespace {

// The package file of an install under way, so that a run after a kill can clear it.
fs::path package_record(const fs::path& base) { return base / "jre17.package"; }

// Clears what an interrupted install left beside the runtime: the unpacking area, a runtime
// moved aside, and the recorded package file (and its temporary name) unless it is `keep`.
void clear_leftovers(const fs::path& base, const std::string& keep) {
  std::error_code ec;
  (void)platform::remove_tree(base / "jre17.tmp");
  (void)platform::remove_tree(base / "jre17.old");
  std::string recorded;
  {
    std::ifstream in(package_record(base), std::ios::binary);
    if (!in) return;
    std::getline(in, recorded, '\0');
  }
  if (recorded != keep && is_plain_name(recorded)) {
    fs::remove(base / recorded, ec);
    fs::remove(part_path(base / recorded), ec);
  }
  if (keep.empty()) fs::remove(package_record(base), ec);
}

}  // namespace

Result<fs::path> install_java(const StepContext& ctx, const fs::path& base) {
  const fs::path jre = base / "jre17";
  // Complete only with both programs (on Windows the game's javaw.exe beside java.exe).
  if (auto java = find_java(jre, false, ctx.system); java && find_java(jre, true, ctx.system)) {
    clear_leftovers(base, "");
    return *java;
  }

  ctx.progress("java", 0, 1, true);
  net::Request query =
      ctx.get(fmt::format("{}/v3/assets/latest/17/hotspot?architecture={}&image_type=jre&os={}&vendor=eclipse",
                          ctx.settings.adoptium_api_base, ctx.system.adoptium_arch, ctx.system.adoptium_os));
  auto resp = ctx.client.send_checked(query);
  if (!resp) return fail(resp.error());
  auto answer = net::body_json(*resp);
  if (!answer) return fail(answer.error());
  Json package;
  if (answer->is_array() && !answer->empty()) {
    const Json& first = answer->front();
    if (first.is_object() && first.contains("binary") && first["binary"].is_object() &&
        first["binary"].contains("package"))
      package = first["binary"]["package"];
  }
  std::string name = json_str(package, "name");
  std::string link = json_str(package, "link");
  std::string checksum = json_str(package, "checksum");
  if (!is_plain_name(name)) return fail(fmt::format("bad Java package name {}", lossy_utf8(name)));

  // A package of an earlier, interrupted install is kept only when it is this one.
  clear_leftovers(base, name);
  if (auto r = make_dirs(base); !r) return fail(r.error());
  if (auto r = write_file_atomic(package_record(base), name); !r) return fail(r.error());
  const fs::path archive = base / name;
  if (auto r = download_file(ctx.client, DownloadItem{link, archive, checksum}, ctx.downloads()); !r)
    return fail(r.error());

  const fs::path tmp = base / "jre17.tmp";
  const fs::path old = base / "jre17.old";
  if (auto r = make_dirs(tmp); !r) return fail(r.error());
  if (auto r = unpack_runtime(archive, tmp); !r) return fail(r.error());
  // The old runtime is moved aside whole before the new one is renamed in, so jre17 never
  // holds a half-removed runtime; what is aside goes last.
  std::error_code ec;
  fs::rename(jre, old, ec);
  fs::rename(tmp, jre, ec);
  if (ec) return fail(Error::io(ec));
  fs::remove(archive, ec);
  fs::remove(package_record(base), ec);
  (void)platform::remove_tree(old);
  ctx.progress("java", 1, 1, true);
  if (auto java = find_java(jre, false, ctx.system)) return *java;
  return fail("Java not found after extract");
}

}  // namespace vdh::install
