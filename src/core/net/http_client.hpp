#pragma once
// The process's one HTTP client: libcurl over OpenSSL, one user agent, the system's proxy
// settings (proxy environment variables), shared connection and TLS session cache. No time-outs
// beyond a request's own stall limit.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::net {

inline constexpr std::string_view kUserAgent = "Vdh-Launcher/0.1.27";

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  // Exactly these headers go out (besides Host, User-Agent and Content-Length).
  std::vector<Header> headers;
  std::optional<std::string> body;
  // When set, the body is streamed here instead of being kept, with the response's status
  // and headers so far; return false to abort.
  std::function<bool(const struct Response& head, std::string_view chunk)> on_data;
  // Send the path exactly as written ("." and ".." segments are not resolved).
  bool path_as_is = false;
  // When above zero: an exchange that receives no body byte for this long (connecting and
  // waiting for the answer included) fails with stall_error_text.
  std::chrono::seconds stall_timeout{0};
};

struct Response {
  long status = 0;
  std::vector<Header> headers;  // names in lower case
  std::string body;

  bool success() const { return status >= 200 && status < 300; }
  std::optional<std::string> header(std::string_view name) const;
};

struct ClientOptions {
  std::string user_agent{kUserAgent};
  std::string extra_ca_file;  // PEM bundle trusted besides the system store; empty = none
};

class Client {
 public:
  static Result<std::shared_ptr<Client>> create(ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends one request; any status is a successful exchange.
  Result<Response> send(const Request& request) const;

  // Sends and requires a 2xx status: "HTTP status client error (404 Not Found) for url (...)".
  Result<Response> send_checked(const Request& request) const;

  // Applies the shared settings (user agent, CA, proxy, shared caches) to an easy handle
  // that another part (the download engine) drives itself. Its header callback is set here: a
  // connection that answered with an error (the server may not have read the whole request,
  // and may answer the rest) is never kept for another request. Send() also closes the
  // connection after a body on a method other than POST, PUT and PATCH.
  void configure(void* curl_easy) const;

  const ClientOptions& options() const { return options_; }

  struct Impl;

 private:
  explicit Client(ClientOptions options);
  ClientOptions options_;
  std::unique_ptr<Impl> impl_;
};

// "error sending request for url ({url}): nothing received for {n} seconds"
std::string stall_error_text(std::string_view url, std::chrono::seconds limit);

// Text of a status error, as send_checked reports it.
std::string status_error_text(long status, std::string_view url);
std::string_view reason_phrase(long status);

// application/x-www-form-urlencoded, pairs in the given order.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);
// Percent-encodes everything but unreserved characters (RFC 3986).
std::string percent_encode(std::string_view text);
// Reads the body as JSON; failure reads as an HTTP client error.
Result<Json> body_json(const Response& response);

}  // namespace vdh::net
