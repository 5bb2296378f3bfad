#include "app/small_commands.hpp"

#include <system_error>

#include "context/base_dir.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "util/text.hpp"

namespace fs = std::filesystem;

namespace vdh {

bool is_mod_file(std::string_view name) { return name.size() > 3 && name.ends_with(".jar"); }

bool is_shaderpack_entry(std::string_view name) {
  if (name.empty()) return true;
  return !name.starts_with(".") && !(name.size() > 3 && name.ends_with(".txt"));
}

bool is_resourcepack_entry(std::string_view name) { return name.empty() || !name.starts_with("."); }

std::uint64_t count_matching_entries(const fs::path& dir, const std::function<bool(std::string_view)>& filter) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  std::uint64_t n = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (filter(lossy_utf8(it->path().filename().native()))) ++n;
  }
  return n;
}

Result<std::string> game_dir(AppHandle& app) {
  auto base = game_base_dir(app);
  if (!base) return fail(base.error());
  fs::path game = *base / "game";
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
  return Json::array({count_matching_entries(game / "mods", is_mod_file),
                      count_matching_entries(game / "shaderpacks", is_shaderpack_entry),
                      count_matching_entries(game / "resourcepacks", is_resourcepack_entry)});
}

Result<void> open_target(const std::string& target) {
  std::string argument;
  if (target.starts_with("https://") || target.starts_with("mailto:")) {
    argument = target;
  } else {
    std::error_code ec;
    if (target.empty() || !fs::is_directory(fs::path(target), ec)) return fail("refusing to open");
    argument = platform::folder_open_argument(target);
  }
  return platform::open_with_system(argument);
}

void restart(AppHandle& app) { app.restart(); }

void stop_game(Launcher& st) {
  // Checked under the signal's lock, so a game's end cannot leave this stop for the next one.
  st.stop.notify_one_if(st.running);
}

}  // namespace vdh
