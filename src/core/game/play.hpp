#pragma once
// The play command and its options.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "app/launcher.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::game {

struct Opts {
  Json raw;  // filled in by the game subsystem
};

// Reads the `opts` argument; failure is the inner text ("missing field `x`", a type error).
std::expected<Opts, std::string> parse_opts(const Json& value);

struct PlayArgs {
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  bool ranked = false;
  std::optional<Opts> opts;
  std::optional<std::string> join;
};

Result<void> play(AppHandle& app, Launcher& st, PlayArgs args);

}  // namespace vdh::game
