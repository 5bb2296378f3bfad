#pragma once
// The Forge profile: the installer run, the profile's libraries and its jar.
#include <filesystem>
#include <string>
#include <string_view>

#include "install/steps.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::install {

// "{minecraft}-forge-{forge}"
std::string forge_id(std::string_view minecraft, std::string_view forge);

// Answers the Forge version document. `java` runs the installer.
Result<Json> install_forge(const StepContext& ctx, const std::filesystem::path& game, const std::string& minecraft,
                           const std::string& forge, const std::filesystem::path& java);

// Every library the Forge installer builds itself (an artifact without a url) is in place:
// present, and matching its listed digest when the profile gives one.
bool forge_built_libraries_intact(const Json& profile, const std::filesystem::path& libraries,
                                  const platform::Descriptor& system = platform::host_descriptor());

// "Forge installer failed:\n" and the last 15 lines of the installer's output.
std::string forge_failure_text(std::string_view output);

}  // namespace vdh::install
