/*
 * Presence::create makes one shared channel, gives a reference to a detached thread running
 * presence_loop, and keeps the other reference for sending. Destroying the Presence closes the
 * channel. The Settings and no-argument overloads only fill in the app id and forward.
 */
#include "presence/presence.hpp"

#include <thread>

namespace vdh::presence {

void presence_thread_body(std::shared_ptr<StatusChannel> rx, PresenceOptions options) { presence_loop(*rx, options); }

std::shared_ptr<Presence> Presence::create(PresenceOptions options) {
  auto channel = std::make_shared<StatusChannel>();
  std::thread(presence_thread_body, channel, std::move(options)).detach();
  return std::shared_ptr<Presence>(new Presence(std::move(channel)));
}

std::shared_ptr<Presence> Presence::create(const Settings& settings) {
  PresenceOptions options;
  options.app_id = settings.discord_app_id;
  return create(std::move(options));
}

std::shared_ptr<Presence> Presence::create() { return create(Settings::defaults()); }

Presence::~Presence() {
  if (tx_) tx_->close();
}

void Presence::send_status(std::optional<Status> status) {
  if (tx_) tx_->send(std::move(status));
}

}  // namespace vdh::presence
