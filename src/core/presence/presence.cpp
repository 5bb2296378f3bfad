#include "presence/presence.hpp"

namespace vdh::presence {

namespace {
class NullPresence final : public Presence {
 public:
  void send_status(std::optional<Status>) override {}
};
}  // namespace

std::expected<std::optional<Status>, std::string> deserialize_status_arg(const Json& value) {
  if (value.is_null()) return std::optional<Status>{};
  return std::optional<Status>(Status{value});
}

std::shared_ptr<Presence> Presence::create() { return std::make_shared<NullPresence>(); }

}  // namespace vdh::presence
