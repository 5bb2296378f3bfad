#include "update/package_download.hpp"

#include <curl/curl.h>

#include <limits>

#include <fmt/format.h>

namespace vdh::update {

namespace {

struct Transfer {
  CURL* handle = nullptr;
  const ChunkCallback* on_chunk = nullptr;
  std::optional<std::uint64_t> total;
  std::string body;
  long bad_status = 0;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->total.reset();  // a new response after a redirect
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view name = line.substr(0, colon);
  if (name.size() == 14 && curl_strnequal(name.data(), "content-length", 14)) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->total = parse_content_length(value);
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) {
    // An error page is not part of the package and is not reported as progress.
    t->bad_status = status;
    return 0;
  }
  t->body.append(data, n);
  if (*t->on_chunk) (*t->on_chunk)(n, t->total);
  return n;
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::uint64_t out = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (out > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    out = out * 10 + digit;
  }
  return out;
}

Result<std::string> download_package(const net::Client& client, const std::string& url, const ChunkCallback& on_chunk) {
  CURL* h = curl_easy_init();
  if (!h) return fail(Error::http("cannot create a request"));
  Transfer t;
  t.handle = h;
  t.on_chunk = &on_chunk;
  char errbuf[CURL_ERROR_SIZE] = {0};
  client.configure(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/octet-stream");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);

  if (t.bad_status != 0) return fail(Error::http(net::status_error_text(t.bad_status, url)));
  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    return fail(Error::http(fmt::format("error sending request for url ({}): {}", url, detail)));
  }
  if (status < 200 || status >= 300) return fail(Error::http(net::status_error_text(status, url)));
  return std::move(t.body);
}

}  // namespace vdh::update
