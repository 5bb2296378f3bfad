#pragma once
// The game options of play and how they are read from the page.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "net/json.hpp"

namespace vdh::game {

// Defaults are what play uses when the page sends no options.
struct Opts {
  std::optional<std::string> join;  // never read from the page: play sets it from its own argument
  std::uint32_t ram = 4;            // gigabytes
  std::uint32_t width = 0;          // 0: no custom resolution
  std::uint32_t height = 0;
  bool fullscreen = false;
  bool tutorial = false;
};

// Reads the `opts` argument, an object or an array by position; the failure is the inner
// text ("missing field `ram`", "invalid type: ..., expected u32", "invalid length ...").
std::expected<Opts, std::string> parse_opts(const Json& value);

}  // namespace vdh::game
