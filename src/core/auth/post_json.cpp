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
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;  // a float or a text is no XErr code
}

// The registered reason phrases (RFC 9110 and the RFCs that added codes since): these texts
// name any status a party may answer, not only the few the HTTP client knows.
std::string_view standard_reason(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

}  // namespace

std::string status_with_reason(long status) {
  auto reason = standard_reason(status);
  if (reason.empty()) return fmt::format("{}", status);
  return fmt::format("{} {}", status, reason);
}

Result<Json> post_json(Launcher& st, const std::string& url, const Json& body) {
  net::Request req;
  req.method = "POST";
  req.url = url;
  req.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  req.body = to_compact(body);
  auto response = st.client->send(req);
  if (!response) return fail(response.error());
  Json value = nullptr;
  if (auto parsed = parse_json(response->body)) value = std::move(*parsed);
  if (!response->success()) {
    auto code = xerr(value);
    if (code == kXErrChildAccount) return fail("Child accounts must be added to a family by an adult first.");
    if (code == kXErrNoXboxProfile)
      return fail(fmt::format("This Microsoft account has no Xbox profile. Sign in once at {} first.", kGameWebsiteName));
    return fail(Error::http(fmt::format("{} failed ({}) {}", url, status_with_reason(response->status), to_compact(value))));
  }
  return value;
}

}  // namespace vdh::auth
