#pragma once
// The game's command line, built from the vanilla and Forge version files.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/opts.hpp"
#include "net/json.hpp"
#include "platform/descriptor.hpp"

namespace vdh::game {

using LaunchArgs = std::vector<std::string>;

// The player as the game sees them (copied from the Session).
struct Player {
  std::string name;
  std::string uuid;
  std::string access_token;
};

using VarTable = std::map<std::string, std::string, std::less<>>;

// The arguments after the Java executable, in order. Pure: reads no file, never fails.
LaunchArgs build_launch_args(const std::filesystem::path& game_dir, const Json& vanilla, const Json& forge,
                             const Player& player, const std::optional<std::string>& server, const Opts& opts,
                             const platform::Descriptor& os = platform::host_descriptor());

// The arguments as a Java launcher argument file ("java @file" reads them back exactly): one a
// line, each in double quotes, with backslash, double quote and line ends escaped.
std::string java_argument_file(const LaunchArgs& args);

// "${name}" placeholders replaced in one pass; a value is never scanned again, and unknown
// names stay as they are.
std::string substitute_vars(std::string_view text, const VarTable& vars);

// Appends the resolved entries of one "arguments" list of a version file.
void resolve_arguments(const Json& list, const std::vector<std::string>& features, const VarTable& vars,
                       const platform::Descriptor& os, LaunchArgs& out);

}  // namespace vdh::game
