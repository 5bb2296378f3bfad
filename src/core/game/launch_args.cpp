/*
 * Builds the Java command line for a Forge installation from the vanilla and Forge version
 * documents. The class path lists allowed library artifacts, Forge's first and without duplicates,
 * then the Forge version jar. Arguments go in order: memory and program flags, vanilla then Forge
 * JVM arguments, the Forge main class, vanilla then Forge game arguments, then fullscreen. Each
 * string passes through substitute_vars with the variable table, and java_argument_file quotes the
 * result for an argument file.
 */
#include "game/launch_args.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "context/product.hpp"
#include "install/rules.hpp"

namespace fs = std::filesystem;

namespace vdh::game {

namespace {

// Returns a pointer into v, valid as long as the document; null for non-objects and missing keys.
const Json* member(const Json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::string libraries_entry(const fs::path& libraries, const std::string& artifact_path) {
  // An artifact without a path gives the libraries folder itself.
  if (artifact_path.empty()) return libraries.string();
  // Joined as text: the artifact's own "/" separators stay as they are.
  return libraries.string() + static_cast<char>(fs::path::preferred_separator) + artifact_path;
}

std::string class_path(const fs::path& game_dir, const Json& vanilla, const Json& forge, const std::string& forge_id,
                       const platform::Descriptor& os) {
  std::vector<std::string> entries;
  std::set<std::string, std::less<>> seen;
  fs::path libraries = game_dir / "libraries";
  // Forge first: when both documents list the same path, the first keeps its place and the later
  // one is dropped.
  for (const Json* doc : {&forge, &vanilla}) {
    for (const Json* lib : install::allowed_libraries(*doc, os)) {
      const Json* artifact = install::library_artifact_object(*lib);
      if (!artifact) continue;
      std::string entry = libraries_entry(libraries, install::json_str(*artifact, "path"));
      if (seen.insert(entry).second) entries.push_back(std::move(entry));
    }
  }
  entries.push_back((game_dir / "versions" / forge_id / (forge_id + ".jar")).string());
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) joined += os.classpath_separator;
    joined += entries[i];
  }
  return joined;
}

const Json& arguments_list(const Json& doc, std::string_view which) {
  // A null Json, which resolve_arguments skips because it is not an array.
  static const Json kNone;
  const Json* args = member(doc, "arguments");
  const Json* list = args ? member(*args, which) : nullptr;
  return list ? *list : kNone;
}

}  // namespace

std::string substitute_vars(std::string_view text, const VarTable& vars) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto open = text.find("${", pos);
    if (open == std::string_view::npos) break;
    auto close = text.find('}', open + 2);
    // An unclosed "${" ends substitution, and the rest is copied as it is.
    if (close == std::string_view::npos) break;
    auto it = vars.find(text.substr(open + 2, close - open - 2));
    if (it == vars.end()) {
      // Not ours: keep "${" and look for the next placeholder right after it.
      out.append(text.substr(pos, open + 2 - pos));
      pos = open + 2;
      continue;
    }
    // With auth_player_name "Alex", "--name ${auth_player_name}" gives "--name Alex", while
    // "${unknown}" stays as written.
    out.append(text.substr(pos, open - pos));
    out.append(it->second);
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

void resolve_arguments(const Json& list, const std::vector<std::string>& features, const VarTable& vars,
                       const platform::Descriptor& os, LaunchArgs& out) {
  if (!list.is_array()) return;
  for (const Json& el : list) {
    if (el.is_string()) {
      out.push_back(substitute_vars(el.get<std::string>(), vars));
      continue;
    }
    // Object elements count only when their rules allow them for these features and this OS.
    if (!install::rule_allows(member(el, "rules"), features, os)) continue;
    const Json* value = member(el, "value");
    // An allowed element without a value adds nothing, and non-string array entries are skipped.
    if (!value) continue;
    if (value->is_string()) {
      out.push_back(substitute_vars(value->get<std::string>(), vars));
    } else if (value->is_array()) {
      for (const Json& v : *value)
        if (v.is_string()) out.push_back(substitute_vars(v.get<std::string>(), vars));
    }
  }
}

LaunchArgs build_launch_args(const fs::path& game_dir, const Json& vanilla, const Json& forge, const Player& player,
                             const std::optional<std::string>& server, const Opts& opts,
                             const platform::Descriptor& os) {
  std::vector<std::string> features;
  // Features unlock rule-guarded arguments: quick play only with a server, custom resolution only
  // with a non-zero width.
  if (server) features.emplace_back("is_quick_play_multiplayer");
  if (opts.width != 0) features.emplace_back("has_custom_resolution");

  std::string forge_id = install::json_str(forge, "id");
  const Json* asset_index = member(vanilla, "assetIndex");
  VarTable vars{
      {"auth_player_name", player.name},
      {"auth_uuid", player.uuid},
      {"auth_access_token", player.access_token},
      {"auth_xuid", "0"},
      {"clientid", "00000000402b5328"},
      {"user_type", "msa"},
      {"version_name", forge_id},
      {"version_type", "release"},
      {"game_directory", "."},
      {"assets_root", (game_dir / "assets").string()},
      {"assets_index_name", asset_index ? install::json_str(*asset_index, "id") : ""},
      {"natives_directory", (game_dir / "natives").string()},
      {"library_directory", (game_dir / "libraries").string()},
      {"classpath", class_path(game_dir, vanilla, forge, forge_id, os)},
      {"classpath_separator", std::string(os.classpath_separator)},
      {"launcher_name", "vdh-launcher"},
      {"launcher_version", std::string(kVersion)},
      {"quickPlayMultiplayer", server.value_or("")},
      {"resolution_width", std::to_string(opts.width)},
      {"resolution_height", std::to_string(opts.height)},
  };

  LaunchArgs out;
  // Memory is clamped to 2–32 GB: a ram of 0 gives -Xmx2G, and 64 gives -Xmx32G.
  out.push_back(fmt::format("-Xmx{}G", std::clamp<std::uint32_t>(opts.ram, 2, 32)));
  if (opts.tutorial) out.emplace_back("-Dvardenholt.tutorial=true");
  if (opts.join) out.push_back("-Dvardenholt.join=" + *opts.join);
  resolve_arguments(arguments_list(vanilla, "jvm"), features, vars, os, out);
  resolve_arguments(arguments_list(forge, "jvm"), features, vars, os, out);
  // The main class sits after all JVM arguments and before the game arguments.
  out.push_back(install::json_str(forge, "mainClass"));
  resolve_arguments(arguments_list(vanilla, "game"), features, vars, os, out);
  resolve_arguments(arguments_list(forge, "game"), features, vars, os, out);
  if (opts.fullscreen) out.emplace_back("--fullscreen");
  return out;
}

std::string java_argument_file(const LaunchArgs& args) {
  std::string out;
  for (const auto& arg : args) {
    // Every argument is quoted and put on its own line, so C:\a"b becomes "C:\\a\"b".
    out.push_back('"');
    for (char c : arg) {
      // Inside quotes the launcher ends a token at a raw line end and reads a backslash as an
      // escape; blanks, "#" and single quotes are plain there.
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(c);
      }
    }
    out += "\"\n";
  }
  return out;
}

}  // namespace vdh::game
