#pragma once
// The Java 17 runtime in <base>/jre17.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "install/steps.hpp"
#include "util/error.hpp"

namespace vdh::install {

// The runtime's executable in the first sub-folder of `folder`: the game's (javaw) or the
// console one. Never falls back from one to the other.
std::optional<std::filesystem::path> find_java(const std::filesystem::path& folder, bool prefer_javaw,
                                               const platform::Descriptor& system = platform::host_descriptor());

// Makes sure a runtime is unpacked in <base>/jre17; answers its console executable.
Result<std::filesystem::path> install_java(const StepContext& ctx, const std::filesystem::path& base);

// What a runtime package may unpack to: several times a real Java 17 runtime.
inline constexpr std::uint64_t kMaxRuntimeUnpacked = std::uint64_t{1} << 30;

// Unpacks a runtime package into `dest` (which exists and is empty): libzip for a name
// ending in ".zip", else the system tar. Entries must stay inside `dest` and be plain
// files or folders. A package whose entries add up to more than `max_unpacked`, or a zip
// whose entries unpack beyond their recorded sizes, is refused and leaves `dest` empty.
Result<void> unpack_runtime(const std::filesystem::path& archive, const std::filesystem::path& dest,
                            std::uint64_t max_unpacked = kMaxRuntimeUnpacked);

// Fails when anything below `dest` is a link or a special file (a tar unpacking's check).
Result<void> check_no_links(const std::filesystem::path& dest);

}  // namespace vdh::install
