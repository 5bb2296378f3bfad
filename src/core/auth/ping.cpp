/*
 * Measures region latency by timing a single TCP connect. split_host_port accepts only a valid
 * port and a plain host name or bracketed IPv6 text. ping_host builds an http URL from the result
 * and has curl connect without sending anything, using the remaining time budget as its timeouts.
 */
#include "auth/ping.hpp"

#include <curl/curl.h>

#include <charconv>
#include <string>

namespace vdh::auth {

namespace {

bool is_name_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_';
}

bool is_v6_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
}

}  // namespace

std::optional<HostPort> split_host_port(std::string_view text) {
  // rfind takes the last colon, so "[::1]:25565" splits into "[::1]" and "25565"; an unbracketed
  // "::1:80" leaves ":" in the host and fails the name check.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  std::string_view port_text = text.substr(colon + 1);

  unsigned value = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
  // from_chars must consume the whole port text, so "80x", "+80", 0 and anything above 65535 are
  // refused.
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() || value == 0 ||
      value > 65535)
    return std::nullopt;

  // Only plain names and addresses: the text becomes part of a URL below.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;
    for (unsigned char c : host)
      if (!is_v6_char(c)) return std::nullopt;
  } else {
    if (host.empty()) return std::nullopt;
    for (unsigned char c : host)
      if (!is_name_char(c)) return std::nullopt;
  }
  return HostPort{host, static_cast<std::uint16_t>(value)};
}

std::optional<std::int64_t> ping_host(std::string_view text, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  auto target = split_host_port(text);
  if (!target) return std::nullopt;
  // A colon can remain in the host only from the bracketed form, so it marks IPv6, and the
  // brackets are put back for the URL.
  bool v6 = target->host.find(':') != std::string_view::npos;
  std::string url = "http://" + (v6 ? "[" + std::string(target->host) + "]" : std::string(target->host)) + ":" +
                    std::to_string(target->port) + "/";

  CURL* h = curl_easy_init();
  if (!h) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - (std::chrono::steady_clock::now() - start));
  // Time already spent is subtracted; at least 1 ms is passed because a zero curl timeout would
  // not limit the connect.
  if (left.count() <= 0) left = std::chrono::milliseconds(1);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);  // connect, send nothing
  curl_easy_setopt(h, CURLOPT_PROXY, "");         // a bare connection to the host itself
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  CURLcode rc = curl_easy_perform(h);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  curl_easy_cleanup(h);
  // A connect that succeeds but finishes after the limit still counts as no answer; the measured
  // time includes parsing and name resolution.
  if (rc != CURLE_OK || elapsed > limit) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace vdh::auth
