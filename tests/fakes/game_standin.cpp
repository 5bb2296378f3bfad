#include "fakes/game_standin.hpp"

#include <string_view>

#include "fakes/mirror.hpp"

namespace vdh::fakes {

std::optional<GameStandIn> game_standin() {
  const std::string_view jar = VDH_GAME_STANDIN_JAR;
  const std::filesystem::path java = host_java();
  std::error_code ec;
  if (jar.empty() || !std::filesystem::exists(java, ec)) return std::nullopt;
  return GameStandIn{std::filesystem::absolute(java), std::filesystem::path(jar)};
}

}  // namespace vdh::fakes
