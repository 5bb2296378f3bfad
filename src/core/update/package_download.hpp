#pragma once
// Fetches an update package whole into memory, reporting each received chunk.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/http_client.hpp"
#include "util/error.hpp"

namespace vdh::update {

// The chunk's length and the length that Content-Length announced (nullopt when the header
// is missing or not a plain decimal number).
using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

// Fails with the HTTP client's texts (also when nothing arrives for `stall_timeout`); a status
// outside 200 to 299 names the status and reports no chunk.
Result<std::string> download_package(const net::Client& client, const std::string& url, const ChunkCallback& on_chunk,
                                     std::chrono::seconds stall_timeout);

// A Content-Length value: digits only, within 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace vdh::update
