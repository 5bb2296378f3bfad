#pragma once
// The mods folder: the service's mods downloaded, the launcher's old ones removed, the
// list recorded in .vdh-managed.json. A player's own jars are never touched.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "install/steps.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::install {

// SERVICE_BASE + url, for a url that begins with "/"; else "bad mod url {}".
Result<std::string> mod_url(std::string_view service_base, std::string_view url);

// The old name passes the mod file name rule and is not among the new names.
bool is_stale_mod_file(const std::vector<std::string>& new_names, std::string_view old_name);

// The names recorded in .vdh-managed.json; empty when it is missing or not an array of texts.
std::vector<std::string> read_managed_list(const std::filesystem::path& mods_dir);

Result<void> sync_mods(const StepContext& ctx, const std::filesystem::path& game, const Json& mods);

}  // namespace vdh::install
