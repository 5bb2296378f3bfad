/*
 * Small page commands around the game folder: finding it, counting its packs, opening targets,
 * restarting and stopping the game. open_target hands a target to the system opener only if it is
 * an https address, a restricted mailto address, or the game folder or its mods, shaderpacks,
 * resourcepacks or logs folder as a real directory. Anything else is refused. Each count applies a
 * name filter to the entries of one directory.
 */
#include "app/small_commands.hpp"

#include <algorithm>
#include <system_error>

#include "context/base_dir.hpp"
#include "platform/c_file.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "util/text.hpp"

namespace fs = std::filesystem;

namespace vdh {

bool is_mod_file(std::string_view name) { return name.size() > 3 && name.ends_with(".jar"); }

bool is_shaderpack_entry(std::string_view name) {
  // An empty name counts as a pack.
  if (name.empty()) return true;
  // Hidden entries and .txt files are left out, so "readme.txt" and ".hidden" do not count and
  // "pack.zip" does.
  return !name.starts_with(".") && !(name.size() > 3 && name.ends_with(".txt"));
}

bool is_resourcepack_entry(std::string_view name) { return name.empty() || !name.starts_with("."); }

std::uint64_t count_matching_entries(const fs::path& dir, const std::function<bool(std::string_view)>& filter) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A missing or unreadable folder counts as zero. An error during iteration stops the count and
  // keeps what was counted so far.
  if (ec) return 0;
  std::uint64_t n = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The name is turned into UTF-8 lossily before the filter sees it.
    if (filter(lossy_utf8(platform::utf8_path(it->path().filename())))) ++n;
  }
  return n;
}

Result<std::string> game_dir(AppHandle& app) {
  auto base = game_base_dir(app);
  if (!base) return fail(base.error());
  fs::path game = *base / "game";
  // All three subfolders are created so they exist to be opened. The first failure is returned.
  for (const char* sub : {"mods", "shaderpacks", "resourcepacks"}) {
    std::error_code ec;
    fs::create_directories(game / sub, ec);
    if (ec) return fail(Error::io(ec));
  }
  return display_path(game);
}

Result<Json> pack_counts(AppHandle& app) {
  auto base = game_base_dir(app);
  if (!base) return fail(base.error());
  fs::path game = *base / "game";
  // The order is fixed: mods, shaderpacks, resourcepacks.
  return Json::array({count_matching_entries(game / "mods", is_mod_file),
                      count_matching_entries(game / "shaderpacks", is_shaderpack_entry),
                      count_matching_entries(game / "resourcepacks", is_resourcepack_entry)});
}

namespace {

bool has_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool is_mail_byte(unsigned char c, bool domain) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.') return true;
  return !domain && (c == '_' || c == '+');
}

// The game folder and the folders of it the page opens.
bool is_game_folder(AppHandle& app, const std::string& target) {
  auto base = game_base_dir(app);
  if (!base) return false;
  auto clean = [](const fs::path& p) {
    fs::path n = p.lexically_normal();
    // Drops a trailing separator: "/a/game/" normalizes to an empty filename, and parent_path
    // gives "/a/game".
    return n.has_filename() ? n : n.parent_path();
  };
  const fs::path game = clean(*base / "game");
  const fs::path wanted = clean(fs::path(target));
  bool listed = wanted == game;
  // The paths are only compared as text after normalizing, and no link is followed.
  for (const char* sub : {"mods", "shaderpacks", "resourcepacks", "logs"}) listed = listed || wanted == game / sub;
  if (!listed) return false;
  std::error_code ec;
  // The folder itself, not a link planted in its place.
  return fs::is_directory(fs::symlink_status(wanted, ec));
}

}  // namespace

bool is_web_address(std::string_view target) {
  constexpr std::string_view kScheme = "https://";
  // A control byte anywhere in the target refuses it.
  if (!target.starts_with(kScheme) || has_control_byte(target)) return false;
  std::string_view host = target.substr(kScheme.size());
  host = host.substr(0, host.find_first_of("/?#"));
  if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return !host.empty() && host.front() != ':';
}

bool is_plain_mail_address(std::string_view target) {
  constexpr std::string_view kScheme = "mailto:";
  // Caps the address after the scheme at 254 bytes.
  if (!target.starts_with(kScheme) || target.size() > kScheme.size() + 254) return false;
  std::string_view address = target.substr(kScheme.size());
  auto at = address.find('@');
  // find takes the first @, which must be neither the first nor the last byte. A second @ fails
  // the byte check on the domain.
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
  std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
  // No "?" headers (attach=, body=), no percent-escapes that could spell one.
  return std::all_of(local.begin(), local.end(), [](unsigned char c) { return is_mail_byte(c, false); }) &&
         std::all_of(domain.begin(), domain.end(), [](unsigned char c) { return is_mail_byte(c, true); }) &&
         domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string_view::npos;
}

Result<void> open_target(AppHandle& app, const std::string& target) {
  std::string argument;
  if (is_web_address(target) || is_plain_mail_address(target)) {
    argument = target;
  } else if (is_game_folder(app, target)) {
    argument = platform::folder_open_argument(target);
  } else {
    return fail("refusing to open");
  }
  // Web and mail targets go through as given. Folders first go through
  // platform::folder_open_argument.
  return platform::open_with_system(argument);
}

void restart(AppHandle& app) { app.restart(); }

void stop_game(Launcher& st) {
  // Checked under the signal's lock, so a game's end cannot leave this stop for the next one.
  st.stop.notify_one_if(st.running);
}

}  // namespace vdh
