#pragma once
// The Minecraft client: version file, client jar, libraries, natives and assets.
#include <filesystem>
#include <string>
#include <vector>

#include "install/rules.hpp"
#include "install/steps.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::install {

// Answers the vanilla version document.
Result<Json> install_minecraft(const StepContext& ctx, const std::filesystem::path& game, const std::string& minecraft);

// Unpacks the native files (.dll, .so, .dylib, .jnilib) of the natives libraries into the
// flat `natives` folder; files already there are kept. Every jar is checked before any file
// is written: names stay plain, no links.
Result<void> extract_natives(const std::filesystem::path& libraries, const LibraryList& allowed,
                             const std::filesystem::path& natives);

// One item per member of the index's objects, in name order; every hash must be 40 hex
// digits ("bad asset hash {}").
Result<std::vector<DownloadItem>> asset_items(const Json& index, const std::filesystem::path& objects,
                                              const std::string& object_base);

}  // namespace vdh::install
