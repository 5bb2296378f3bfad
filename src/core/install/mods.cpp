/*
 * Keeps game/mods in line with the record's mod list. Every listed mod is downloaded from the
 * service. Files named in the previous managed list that are no longer listed are then removed.
 * The new list is written as .vdh-managed.json. Files the managed list never named are left alone.
 */
#include "install/mods.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "install/files.hpp"
#include "install/names.hpp"
#include "install/rules.hpp"
#include "util/text.hpp"

namespace vdh::install {

namespace fs = std::filesystem;

Result<std::string> mod_url(std::string_view service_base, std::string_view url) {
  // The url must start with '/' and is appended to the service base: base B and "/m/a.jar" give
  // "B/m/a.jar".
  if (url.empty() || url.front() != '/') return fail(fmt::format("bad mod url {}", lossy_utf8(url)));
  return fmt::format("{}{}", service_base, url);
}

bool is_stale_mod_file(const std::vector<std::string>& new_names, std::string_view old_name) {
  // A stored name that fails is_mod_file_name is never removed, even when the new list no longer
  // holds it.
  return is_mod_file_name(old_name) && std::find(new_names.begin(), new_names.end(), old_name) == new_names.end();
}

std::vector<std::string> read_managed_list(const fs::path& mods_dir) {
  auto doc = load_json_file(mods_dir / ".vdh-managed.json");
  if (!doc || !doc->is_array()) return {};
  std::vector<std::string> names;
  for (const auto& v : *doc) {
    // One non-string entry discards the whole list. An unreadable list also gives an empty one, so
    // nothing is removed.
    if (!v.is_string()) return {};
    names.push_back(v.get<std::string>());
  }
  return names;
}

Result<void> sync_mods(const StepContext& ctx, const fs::path& game, const Json& mods) {
  const fs::path dir = game / "mods";
  if (auto r = make_dirs(dir); !r) return r;

  std::vector<std::string> names;
  std::vector<DownloadItem> items;
  if (mods.is_array()) {
    for (const auto& entry : mods) {
      auto file = entry.is_object() ? entry.find("file") : entry.end();
      if (!entry.is_object() || file == entry.end() || !file->is_string()) return fail("bad mod file name ");
      std::string name = file->get<std::string>();
      if (!is_mod_file_name(name)) return fail(fmt::format("bad mod file name {}", lossy_utf8(name)));
      names.push_back(name);
      auto url = mod_url(ctx.settings.service_base, json_str(entry, "url"));
      if (!url) return fail(url.error());
      items.push_back(DownloadItem{*url, dir / name, json_str(entry, "sha256")});
    }
  }
  // The downloads finish before any removal, so a failed download leaves the old files and the old
  // list in place.
  if (auto r = download_all(ctx.client, std::move(items), "mods", ctx.progress, ctx.downloads()); !r)
    return r;

  for (const auto& old : read_managed_list(dir)) {
    if (!is_stale_mod_file(names, old)) continue;
    std::error_code ignored;
    fs::remove(dir / old, ignored);
  }
  // The list is written last, so it names only mods that were just downloaded.
  return write_file_atomic(dir / ".vdh-managed.json", to_compact(Json(names)));
}

}  // namespace vdh::install
