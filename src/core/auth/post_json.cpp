/*
 * The JSON POST used by the sign-in chain. The body goes out compact with JSON Accept and
 * Content-Type headers, and an answer that is not JSON reads as null. An error status becomes a
 * message: two XErr codes get player-facing texts, and any other failure names the URL, the status
 * and the answer.
 */
#include "auth/post_json.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "net/http_client.hpp"

namespace vdh::auth {

namespace {

constexpr std::uint64_t kXErrChildAccount = 2148916238;  // 0x8015DC0E
constexpr std::uint64_t kXErrNoXboxProfile = 2148916233;  // 0x8015DC09

std::optional<std::uint64_t> xerr(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("XErr");
  if (it == value.end()) return std::nullopt;
  // Either integer kind is accepted as a code; a negative value is not.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;  // a float or a text is no XErr code
}


}  // namespace

std::string status_with_reason(long status) {
  auto reason = net::reason_phrase(status);
  if (reason.empty()) return fmt::format("{}", status);
  return fmt::format("{} {}", status, reason);
}

Result<Json> post_json(net::Client& client, const std::string& url, const Json& body) {
  net::Request req;
  req.method = "POST";
  req.url = url;
  req.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  req.body = to_compact(body);
  auto response = client.send(req);
  if (!response) return fail(response.error());
  Json value = nullptr;
  // An unparsable body stays null, so the error text below ends in "null".
  if (auto parsed = parse_json(response->body)) value = std::move(*parsed);
  if (!response->success()) {
    auto code = xerr(value);
    // code is an optional, so a missing XErr matches neither constant and falls through to the
    // generic text.
    if (code == kXErrChildAccount) return fail("Child accounts must be added to a family by an adult first.");
    if (code == kXErrNoXboxProfile)
      return fail(fmt::format("This Microsoft account has no Xbox profile. Sign in once at {} first.", kGameWebsiteName));
    return fail(Error::http(fmt::format("{} failed ({}) {}", url, status_with_reason(response->status), to_compact(value))));
  }
  return value;
}

}  // namespace vdh::auth
