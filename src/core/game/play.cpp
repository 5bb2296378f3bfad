#include "game/play.hpp"

namespace vdh::game {

std::expected<Opts, std::string> parse_opts(const Json& value) { return Opts{value}; }
Result<void> play(AppHandle&, Launcher&, PlayArgs) { return fail("not available yet"); }

}  // namespace vdh::game
