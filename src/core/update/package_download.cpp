/*
 * Downloads an update package whole into a string through the given HTTP client. It reports each
 * chunk's size, together with the total announced by Content-Length, to a callback. Content-Length
 * is parsed strictly, so anything but plain digits gives an unknown total.
 */
#include "update/package_download.hpp"

#include <limits>

namespace vdh::update {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  // An empty value, a sign or whitespace such as "+5" or " 5" makes the total unknown.
  if (value.empty()) return std::nullopt;
  std::uint64_t out = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Rejects a value when out * 10 + digit would exceed 2^64 - 1, so "18446744073709551616" fails
    // while "18446744073709551615" passes.
    if (out > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    out = out * 10 + digit;
  }
  return out;
}

Result<std::string> download_package(const net::Client& client, const std::string& url, const ChunkCallback& on_chunk,
                                     std::chrono::seconds stall_timeout) {
  std::string body;
  long bad_status = 0;
  net::Request req;
  req.url = url;
  req.headers = {{"Accept", "application/octet-stream"}};
  req.stall_timeout = stall_timeout;
  req.on_data = [&](const net::Response& head, std::string_view chunk) {
    if (!head.success()) {
      // An error page is not part of the package and is not reported as progress.
      bad_status = head.status;
      // A head outside 200 to 299 records the status and returns false, so no byte of that
      // response is stored or reported as progress.
      return false;
    }
    body.append(chunk);
    std::optional<std::uint64_t> total;
    // The total is parsed again from the same head for every chunk.
    if (auto length = head.header("content-length")) total = parse_content_length(*length);
    if (on_chunk) on_chunk(chunk.size(), total);
    return true;
  };
  auto response = client.send(req);
  // bad_status is checked first, so a refused status is reported as that status rather than as
  // whatever send returned.
  if (bad_status != 0) return fail(Error::http(net::status_error_text(bad_status, url)));
  if (!response) return fail(response.error());
  // Catches a failing status whose response delivered no chunk, so on_data never ran.
  if (!response->success()) return fail(Error::http(net::status_error_text(response->status, url)));
  return body;
}

}  // namespace vdh::update
