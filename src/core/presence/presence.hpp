#pragma once
// Presence: the channel from set_presence to the presence thread.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "net/json.hpp"

namespace vdh::presence {

struct Status {
  Json raw;  // filled in by the presence subsystem
};

// Reads the `status` argument of set_presence: nullopt = clear the activity.
std::expected<std::optional<Status>, std::string> deserialize_status_arg(const Json& value);

class Presence {
 public:
  // Creates the channel and starts the presence thread.
  static std::shared_ptr<Presence> create();
  virtual ~Presence() = default;
  // Queues the value without waiting; dropped when the thread is gone.
  virtual void send_status(std::optional<Status> status) = 0;
};

}  // namespace vdh::presence
