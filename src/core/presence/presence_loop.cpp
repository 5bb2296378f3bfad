/*
 * Keeps Discord's activity in step with the latest Status taken from a StatusChannel.
 * presence_loop waits on the channel until one resend interval has passed. A received value
 * replaces the current status, and a timeout only repeats the last send. A connection is opened
 * lazily, only when there is something to show. After every wake the loop sends activity_for's
 * JSON, or a clear, and a failed send drops the connection so that a later wake reconnects.
 */
#include "presence/presence_loop.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "presence/discord_client.hpp"

namespace vdh::presence {

namespace {

std::int64_t system_seconds() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before the epoch gives 0, so the start timestamp is never negative.
  return s.count() < 0 ? 0 : s.count();
}

std::optional<std::chrono::steady_clock::time_point> deadline_after(std::chrono::milliseconds interval) {
  using Clock = std::chrono::steady_clock;
  const auto now = Clock::now();
  // Measures the room left before the steady clock's maximum, so that `now + interval` is only
  // computed when it cannot overflow.
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (interval >= room) return std::nullopt;  // beyond the clock's range: no time limit
  return now + interval;
}

}  // namespace

Json activity_for(const Status& status, std::int64_t start) {
  Json activity = {
      {"details", status.details},
      {"timestamps", {{"start", start}}},
      {"assets", {{"large_image", "logo"}}},
  };
  if (status.state) activity["state"] = *status.state;
  // The party id is always the fixed text "vdh", and the size goes out as the two-element array
  // [current, maximum].
  if (status.party) activity["party"] = {{"id", "vdh"}, {"size", {status.party->first, status.party->second}}};
  Json buttons = Json::array();
  for (const auto& [label, url] : status.buttons) buttons.push_back({{"label", label}, {"url", url}});
  activity["buttons"] = std::move(buttons);
  return activity;
}

void presence_loop(StatusChannel& rx, const PresenceOptions& options) {
  const auto wall = options.wall_clock ? options.wall_clock : std::function<std::int64_t()>(system_seconds);
  std::unique_ptr<DiscordClient> connection;
  std::optional<Status> current;
  std::int64_t start = 0;

  for (;;) {
    std::optional<Status> incoming;
    auto got = rx.receive(deadline_after(options.resend_interval), incoming);
    if (got == StatusChannel::Wait::Closed) break;
    if (got == StatusChannel::Wait::Value) {
      // Showing, clearing or new details restart the clock; state, party or buttons alone do not.
      bool restart = incoming ? (!current || current->details != incoming->details) : current.has_value();
      // An injected wall_clock may return a negative value, and it is clamped to 0 here as well.
      if (restart) start = std::max<std::int64_t>(wall(), 0);
      current = std::move(incoming);
    }

    if (!connection) {
      if (!current) continue;  // nothing to show is never a reason to connect
      auto client = std::make_unique<DiscordClient>(options.app_id, options.socket_folders);
      // A failed connect discards the client. The next attempt happens after the next value
      // arrives or after another resend interval, because the loop returns to receive.
      if (!client->connect()) continue;
      connection = std::move(client);
    }

    auto sent = current ? connection->set_activity(activity_for(*current, start)) : connection->clear_activity();
    // Dropping the connection makes the next pass connect afresh, but only while a status is still
    // current.
    if (!sent) connection.reset();
  }
  // Leaving closes the pipe without clearing first.
}

}  // namespace vdh::presence
