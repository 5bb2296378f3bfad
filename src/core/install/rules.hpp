#pragma once
// Reading version files: rules, the libraries that apply on a system, and the two ways a
// library entry becomes a file to download.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/download/download.hpp"
#include "net/json.hpp"
#include "platform/descriptor.hpp"
#include "util/error.hpp"

namespace vdh::install {

using FeatureSet = std::vector<std::string>;
using LibraryList = std::vector<const Json*>;  // references into the document

// The member `key` when `value` is an object and the member is text; otherwise "".
std::string json_str(const Json& value, std::string_view key);

// Whether the entry carrying `rules` (nullptr when it has none) applies.
bool rule_allows(const Json* rules, const FeatureSet& features,
                 const platform::Descriptor& system = platform::host_descriptor());

// The library entries that apply on `system`, in file order.
LibraryList allowed_libraries(const Json& version_file,
                              const platform::Descriptor& system = platform::host_descriptor());

// The index of the next library from `from` whose name contains ":natives-", or nullopt.
std::optional<std::size_t> find_natives_library(const LibraryList& libraries, std::size_t from);

// downloads.artifact when it is an object, else nullptr.
const Json* library_artifact_object(const Json& library);

// The vanilla reader: an item for every library with an artifact object; the digest is
// always set (empty when the file lists none). The artifact path must be safe.
Result<std::optional<DownloadItem>> library_item(const std::filesystem::path& libraries, const Json& library);

// The Forge reader: an item only for a non-empty url; no digest when sha1 is empty; the
// listed size, when there is one, is checked too.
Result<std::optional<DownloadItem>> library_artifact(const std::filesystem::path& libraries, const Json& library);

// False only when the artifact object exists and nothing is at its path (an unsafe path
// counts as missing).
bool artifact_exists(const std::filesystem::path& libraries, const Json& library);

// Every artifact path of these libraries passes is_safe_relative_path; else
// "bad library path {}".
Result<void> check_library_paths(const LibraryList& libraries);

}  // namespace vdh::install
