#pragma once
// Presence: the channel from set_presence to the presence thread, which owns the
// Discord connection.
#include <memory>
#include <optional>

#include "context/settings.hpp"
#include "presence/presence_loop.hpp"
#include "presence/status.hpp"
#include "presence/status_channel.hpp"

namespace vdh::presence {

class Presence {
 public:
  // Create the channel and start the presence thread, which is never joined: it ends
  // once this Presence is gone. Throws std::system_error when the thread cannot start.
  static std::shared_ptr<Presence> create(const Settings& settings);
  static std::shared_ptr<Presence> create(PresenceOptions options);
  // With the build's settings.
  static std::shared_ptr<Presence> create();

  virtual ~Presence();
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;

  // Queues the value without waiting; dropped when the thread is gone.
  virtual void send_status(std::optional<Status> status);

 protected:
  // Without a channel: every value is dropped (for stand-ins that record instead).
  Presence() = default;

 private:
  explicit Presence(std::shared_ptr<StatusChannel> tx) : tx_(std::move(tx)) {}
  std::shared_ptr<StatusChannel> tx_;
};

// What the presence thread runs.
void presence_thread_body(std::shared_ptr<StatusChannel> rx, PresenceOptions options);

}  // namespace vdh::presence
