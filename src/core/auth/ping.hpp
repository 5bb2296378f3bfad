#pragma once
// The region latency probe: how long one TCP connection takes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vdh::auth {

// Splits "host:port" ("[v6]:port" for IPv6); nullopt without a usable host or port.
struct HostPort {
  std::string_view host;  // without brackets
  std::uint16_t port = 0;
};
std::optional<HostPort> split_host_port(std::string_view text);

// Whole milliseconds (truncated) to resolve the host and connect, or nullopt when that fails
// or takes longer than the limit. Nothing is written to or read from the connection.
std::optional<std::int64_t> ping_host(std::string_view text,
                                      std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

}  // namespace vdh::auth
