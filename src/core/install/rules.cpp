/*
 * Reads version-file JSON. Rule lists decide whether an entry applies to the system's OS name,
 * architecture and feature set. allowed_libraries filters the library array with those rules and
 * drops natives whose classifier ends in -x86 or -arm64. The artifact helpers turn a library's
 * downloads.artifact into a DownloadItem under the libraries folder, after checking its relative
 * path. LibraryList entries and returned Json pointers point into the parsed document, which must
 * outlive them.
 */
#include "install/rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "install/files.hpp"
#include "install/names.hpp"
#include "util/text.hpp"

namespace vdh::install {

std::string json_str(const Json& value, std::string_view key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

namespace {

// A missing or non-object "os" matches any system; "name" and "arch" are compared exactly, and
// only when they are text.
bool os_matches(const Json& rule, const platform::Descriptor& system) {
  auto os = rule.find("os");
  if (os == rule.end() || !os->is_object()) return true;
  auto name = os->find("name");
  if (name != os->end() && name->is_string() && name->get<std::string>() != system.os_name) return false;
  auto arch = os->find("arch");
  if (arch != os->end() && arch->is_string() && arch->get<std::string>() != system.arch) return false;
  return true;
}

// Each listed feature must agree with the set: true requires the feature to be held, and false or
// a non-boolean requires it to be absent. For example, {"is_demo_user": true} fails against an
// empty set.
bool features_match(const Json& rule, const FeatureSet& features) {
  auto f = rule.find("features");
  if (f == rule.end() || !f->is_object() || f->empty()) return true;
  for (const auto& [key, value] : f->items()) {
    bool wanted = value.is_boolean() && value.get<bool>();
    bool held = std::find(features.begin(), features.end(), key) != features.end();
    if (wanted != held) return false;
  }
  return true;
}

// The fourth ":" field of a Maven coordinate, or nullopt.
std::optional<std::string_view> classifier(std::string_view name) {
  // Skips three ":" fields: "org:lib:1.0:natives-linux" gives "natives-linux", and "org:lib:1.0"
  // gives nullopt.
  for (int i = 0; i < 3; ++i) {
    auto colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    name.remove_prefix(colon + 1);
  }
  return name.substr(0, name.find(':'));
}

bool is_foreign_natives(std::string_view name) {
  auto c = classifier(name);
  if (!c) return false;
  // "natives-windows-x86" is dropped, while "natives-linux" and "natives-windows" are kept.
  return c->size() >= 8 && c->starts_with("natives-") && (c->ends_with("-x86") || c->ends_with("-arm64"));
}

}  // namespace

// With no rules the entry applies, and an empty array applies nothing. Otherwise the last matching
// rule decides, starting from false. For [{allow}, {disallow, os osx}], osx gives false and linux
// gives true.
bool rule_allows(const Json* rules, const FeatureSet& features, const platform::Descriptor& system) {
  if (!rules || !rules->is_array()) return true;
  if (rules->empty()) return false;
  bool result = false;
  for (const auto& rule : *rules) {
    if (!rule.is_object()) {
      result = false;  // names no condition and carries no allow
      continue;
    }
    if (os_matches(rule, system) && features_match(rule, features)) result = json_str(rule, "action") == "allow";
  }
  return result;
}

LibraryList allowed_libraries(const Json& version_file, const platform::Descriptor& system) {
  LibraryList out;
  if (!version_file.is_object()) return out;
  auto libs = version_file.find("libraries");
  if (libs == version_file.end() || !libs->is_array()) return out;
  // Libraries are filtered with no features held, so any rule demanding a feature set to true
  // never matches here.
  static const FeatureSet kNoFeatures;
  for (const auto& lib : *libs) {
    const Json* rules = nullptr;
    if (lib.is_object()) {
      auto r = lib.find("rules");
      if (r != lib.end()) rules = &*r;
    }
    if (!rule_allows(rules, kNoFeatures, system)) continue;
    if (is_foreign_natives(json_str(lib, "name"))) continue;
    // Stores the address of the element inside version_file, not a copy.
    out.push_back(&lib);
  }
  return out;
}

// Callers continue a scan by passing the found index plus one.
std::optional<std::size_t> find_natives_library(const LibraryList& libraries, std::size_t from) {
  for (std::size_t i = from; i < libraries.size(); ++i)
    if (json_str(*libraries[i], "name").find(":natives-") != std::string::npos) return i;
  return std::nullopt;
}

const Json* library_artifact_object(const Json& library) {
  if (!library.is_object()) return nullptr;
  auto d = library.find("downloads");
  if (d == library.end() || !d->is_object()) return nullptr;
  auto a = d->find("artifact");
  if (a == d->end() || !a->is_object()) return nullptr;
  return &*a;
}

namespace {

Result<std::filesystem::path> artifact_path(const std::filesystem::path& libraries, const Json& artifact) {
  std::string rel = json_str(artifact, "path");
  if (!is_safe_relative_path(rel)) return fail(fmt::format("bad library path {}", lossy_utf8(rel)));
  return join_relative(libraries, rel);
}

}  // namespace

// A missing url or sha1 becomes an empty string rather than an absent one.
Result<std::optional<DownloadItem>> library_item(const std::filesystem::path& libraries, const Json& library) {
  const Json* a = library_artifact_object(library);
  if (!a) return std::optional<DownloadItem>{};
  auto path = artifact_path(libraries, *a);
  if (!path) return fail(path.error());
  return DownloadItem{json_str(*a, "url"), *path, json_str(*a, "sha1")};
}

Result<std::optional<DownloadItem>> library_artifact(const std::filesystem::path& libraries, const Json& library) {
  const Json* a = library_artifact_object(library);
  if (!a) return std::optional<DownloadItem>{};
  std::string url = json_str(*a, "url");
  if (url.empty()) return std::optional<DownloadItem>{};
  auto path = artifact_path(libraries, *a);
  if (!path) return fail(path.error());
  std::string sha = json_str(*a, "sha1");
  DownloadItem item{url, *path, std::nullopt};
  if (!sha.empty()) item.sha = sha;
  // A size that is negative, fractional or not a number is ignored.
  if (auto size = a->find("size"); size != a->end() && size->is_number_unsigned())
    item.size = size->get<std::uint64_t>();
  return item;
}

bool artifact_exists(const std::filesystem::path& libraries, const Json& library) {
  const Json* a = library_artifact_object(library);
  // A library without an artifact object has nothing to fetch, so it counts as present.
  if (!a) return true;
  std::string rel = json_str(*a, "path");
  if (!is_safe_relative_path(rel)) return false;
  return entry_exists(join_relative(libraries, rel));
}

Result<void> check_library_paths(const LibraryList& libraries) {
  // Stops at the first unsafe path and names it in the error.
  for (const Json* lib : libraries) {
    const Json* a = library_artifact_object(*lib);
    if (!a) continue;
    std::string rel = json_str(*a, "path");
    if (!is_safe_relative_path(rel)) return fail(fmt::format("bad library path {}", lossy_utf8(rel)));
  }
  return {};
}

}  // namespace vdh::install
