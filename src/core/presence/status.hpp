#pragma once
// Status: the activity the page asks Discord to show.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/json.hpp"

namespace vdh::presence {

struct Status {
  std::string details;
  std::optional<std::string> state;
  std::optional<std::pair<std::int32_t, std::int32_t>> party;  // current, maximum
  std::vector<std::pair<std::string, std::string>> buttons;    // label, url

  bool operator==(const Status&) const = default;
};

// Reads the `status` argument of set_presence, as an object by keys or as an array
// [details, state, party, buttons]; null = clear the activity. A failure is the inner
// text ("missing field `buttons`", "invalid length 3, expected ...").
std::expected<std::optional<Status>, std::string> deserialize_status_arg(const Json& value);

}  // namespace vdh::presence
