/*
 * Wraps libcurl for the whole process. Client::create initializes libcurl once, builds the CA text
 * and a share handle that pools connections, TLS sessions and DNS across threads. configure
 * applies the common options to any easy handle. send creates one easy handle per request, routes
 * the body, header and progress callbacks to a Transfer on its stack, and maps failures to error
 * texts; send_checked adds the 2xx check. After every final answer, the header callbacks decide
 * whether the connection may serve another request. Free helpers format status errors and encode
 * URL and form text.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "platform/c_file.hpp"
#include "platform/trust_store.hpp"

namespace vdh::net {

namespace {

// curl_global_init is not thread-safe, so create runs it under this flag once per process.
std::once_flag g_curl_init;

std::string lower(std::string_view s) {
  std::string out(s);
  // Bytes go through unsigned char so that tolower never sees a negative value.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  auto want = lower(name);
  // Header names are matched without regard to case, as HTTP requires.
  return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return lower(h.name) == want; });
}

// Lives on send's stack and is handed to the body, header and progress callbacks; it is valid only
// while curl_easy_perform runs.
struct Transfer {
  const Request* request;
  Response* response;
  CURL* handle;
  bool aborted = false;
  // The stall limit: counted from the last body byte.
  curl_off_t received = 0;
  std::chrono::steady_clock::time_point last_data;
  bool stalled = false;
};

// A server that answers with an error may not have read the whole request; what it did not
// read it takes for further requests and answers too. Those answers would wait on the kept
// connection and be taken for the next request's, so such a connection is closed. The same
// for a body on a method whose body a server may leave unread.
bool may_leave_leftovers(long status) { return status < 200 || status >= 400; }

// For example, a DELETE with a body gives true, so send forbids reusing that connection.
bool body_may_stay_unread(std::string_view method) { return method != "POST" && method != "PUT" && method != "PATCH"; }

// Called with every header line: at the end of a final answer's head, decides on the connection.
// A handle used for one exchange only keeps any earlier decision; a reused one (`each`) is
// decided afresh for every answer.
void close_after_leftover_answer(CURL* handle, std::string_view line, bool each) {
  // The blank line that ends a header block arrives as an empty line once header_line has stripped
  // the CRLF.
  if (!line.empty()) return;
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Interim 1xx answers such as 100 Continue are followed by the real answer, so the decision
  // waits for it.
  if (status < 200) return;
  bool close = may_leave_leftovers(status);
  // With each false, a 200 keeps the FORBID_REUSE that send set for a DELETE with a body. With
  // each true, a 200 after an earlier 500 on the same handle clears it again.
  if (close || each) curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, close ? 1L : 0L);
}

std::string_view header_line(const char* data, size_t n) {
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The header callback of handles that others drive (the download engine reuses its handles).
size_t on_plain_header(char* data, size_t size, size_t count, void* user) {
  // The user pointer is the easy handle itself, as configure passes it through HEADERDATA.
  close_after_leftover_answer(static_cast<CURL*>(user), header_line(data, size * count), true);
  return size * count;
}

// Any change in the received byte count restarts the clock. With a limit of 30 s and dlnow stuck
// at 1000 from 10 s to 40 s, the flag is set and the nonzero return makes libcurl abort the
// transfer. last_data is set before perform, so connecting counts too.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  auto now = std::chrono::steady_clock::now();
  if (dlnow != t->received) {
    t->received = dlnow;
    t->last_data = now;
  } else if (now - t->last_data >= t->request->stall_timeout) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

// Returning 0 when libcurl offered n bytes makes it fail the transfer; the aborted flag lets send
// report why. The status is read on the first chunk after each status line, because on_header
// resets it to 0 there.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->request->on_data) {
    if (t->response->status == 0) curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->response->status);
    if (!t->request->on_data(*t->response, std::string_view(data, n))) {
      t->aborted = true;
      return 0;
    }
  } else {
    t->response->body.append(data, n);
  }
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line = header_line(data, n);
  // Handles used by send pass each false, so a reuse ban set before the exchange survives a
  // successful answer.
  close_after_leftover_answer(t->handle, line, false);
  if (line.starts_with("HTTP/")) {
    t->response->headers.clear();  // a new response (redirect or 100 Continue)
    t->response->status = 0;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Names are stored in lower case for Response::header, and values are trimmed of spaces and
    // tabs at both ends. Lines without ":" add nothing.
    t->response->headers.push_back({lower(line.substr(0, colon)), std::string(value)});
  }
  return n;
}

}  // namespace

// Holds one mutex for each kind of shared data, indexed by the curl_lock_data value that libcurl
// passes in.
struct Client::Impl {
  CURLSH* share = nullptr;
  // Where the TLS library does not read the system's roots itself: those roots and the extra
  // CA file, in one PEM text.
  std::string roots;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  // The access kind is ignored, so shared and exclusive requests both take the same mutex.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->locks[data].unlock(); }
};

// Private: create is the only way to get a Client, so the setup below always runs.
Client::Client(ClientOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

Client::~Client() {
  // share is still null when create failed before curl_share_init.
  if (impl_ && impl_->share) curl_share_cleanup(impl_->share);
}

Result<std::shared_ptr<Client>> Client::create(ClientOptions options) {
  CURLcode init = CURLE_OK;
  std::call_once(g_curl_init, [&] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init != CURLE_OK) return fail(Error::http(curl_easy_strerror(init)));
  std::shared_ptr<Client> client(new Client(std::move(options)));
  auto* impl = client->impl_.get();
  // When the platform supplies its roots as text, the extra CA file is appended after a newline so
  // that PEM blocks do not run together.
  if (const std::string& system = platform::system_roots_pem(); !system.empty()) {
    impl->roots = system;
    if (const auto& extra = client->options_.extra_ca_file; !extra.empty()) {
      // The option text is treated as UTF-8 when building the path.
      std::FILE* f = platform::open_c_file(std::filesystem::path(std::u8string(extra.begin(), extra.end())), "rb");
      // Failing here returns before the share exists; the half-built client is released with a
      // null share.
      if (!f) return fail(Error::http(fmt::format("cannot read the extra CA file {}", extra)));
      impl->roots += '\n';
      char buf[8192];
      // Reads the whole file in 8 KiB chunks.
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) impl->roots.append(buf, n);
      std::fclose(f);
    }
  }
  impl->share = curl_share_init();
  if (!impl->share) return fail(Error::http("cannot create the connection pool"));
  curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl);
  // Connections, TLS sessions and DNS results are pooled across every handle that configure sets
  // up.
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return client;
}

void Client::configure(void* easy) const {
  CURL* h = static_cast<CURL*>(easy);
  curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  // Following at most 10 redirects; an eleventh makes the transfer fail.
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves TLS.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_plain_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, h);
  if (!impl_->roots.empty()) {
    // CURL_BLOB_COPY has libcurl copy the bytes, so the blob struct may go out of scope when
    // configure returns.
    curl_blob blob{impl_->roots.data(), impl_->roots.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  } else if (!options_.extra_ca_file.empty()) {
    // The system store stays trusted; the extra file only adds to it.
    curl_easy_setopt(h, CURLOPT_CAINFO, options_.extra_ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
}

// Callbacks and options set after configure override its header callback with on_header for this
// handle. The handle is cleaned up on every path after perform.
Result<Response> Client::send(const Request& request) const {
  CURL* h = curl_easy_init();
  if (!h) return fail(Error::http("cannot create a request"));
  Response response;
  Transfer transfer{&request, &response, h};
  // Zeroed so that errbuf[0] tells whether libcurl wrote a message.
  char errbuf[CURL_ERROR_SIZE] = {0};

  configure(h);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  if (request.path_as_is) curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  // A zero limit leaves progress callbacks off and sets no connect time-out. Otherwise the connect
  // time-out uses the same number of seconds.
  if (request.stall_timeout.count() > 0) {
    transfer.last_data = std::chrono::steady_clock::now();
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.stall_timeout.count()));
  }

  const std::string& method = request.method;
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  // libcurl reads the body from the request's own string during perform, and the request outlives
  // that call.
  if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  } else if (method == "POST" || method == "PUT" || method == "PATCH") {
    // A body-less POST still states its length, as other clients do.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  // For example, a GET with a body is turned into a POST by POSTFIELDS, and CUSTOMREQUEST sends
  // "GET" again.
  if (request.body || method == "POST" || method == "PUT" || method == "PATCH") {
    // CUSTOMREQUEST keeps the verb while POSTFIELDS supplies the body.
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Only the caller's headers: switch off the ones libcurl would add on its own.
  curl_slist* list = nullptr;
  for (const auto& hd : request.headers) {
    // An empty value is written as "Name;", which libcurl sends as an empty header. "Name:" would
    // instead remove it.
    std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
    list = curl_slist_append(list, line.c_str());
  }
  // A bare "Name:" removes a header that libcurl would otherwise add by default.
  if (!has_header(request.headers, "accept")) list = curl_slist_append(list, "Accept:");
  if (!has_header(request.headers, "expect")) list = curl_slist_append(list, "Expect:");
  if (!has_header(request.headers, "content-type")) list = curl_slist_append(list, "Content-Type:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  // Set before perform; on_header's successful answers never clear it because send passes each
  // false.
  if (request.body && body_may_stay_unread(method)) curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);

  CURLcode rc = curl_easy_perform(h);
  // The header list must live until perform has returned, so it is freed only now.
  curl_slist_free_all(list);
  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    curl_easy_cleanup(h);
    // Abort is checked before stall, so a callback refusal is reported as such even if the clock
    // had also run out.
    if (transfer.aborted) return fail(Error::http(fmt::format("request for url ({}) was aborted", request.url)));
    if (transfer.stalled) return fail(Error::http(stall_error_text(request.url, request.stall_timeout)));
    return fail(Error::http(fmt::format("error sending request for url ({}): {}", request.url, detail)));
  }
  // Read after perform, so this is the final status after any redirects.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  curl_easy_cleanup(h);
  return response;
}

Result<Response> Client::send_checked(const Request& request) const {
  auto r = send(request);
  if (!r) return r;
  // Any non-2xx status, including a 3xx left after ten redirects, becomes an error.
  if (!r->success()) return fail(Error::http(status_error_text(r->status, request.url)));
  return r;
}

std::optional<std::string> Response::header(std::string_view name) const {
  auto want = lower(name);
  // Names are stored in lower case, so lowering the wanted name is enough; the first match wins.
  for (const auto& h : headers)
    if (h.name == want) return h.value;
  return std::nullopt;
}

std::string stall_error_text(std::string_view url, std::chrono::seconds limit) {
  return fmt::format("error sending request for url ({}): nothing received for {} seconds", url, limit.count());
}

// The registered reason phrases (RFC 9110 and the RFCs that added codes since).
std::string_view reason_phrase(long status) {
  // An unlisted code gives an empty view, and status_error_text then omits the phrase.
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

std::string status_error_text(long status, std::string_view url) {
  auto reason = reason_phrase(status);
  // Codes below 500 are called "client", 3xx included. For example, 418 gives "HTTP status client
  // error (418) for url (u)".
  const char* kind = status >= 500 ? "server" : "client";
  if (reason.empty()) return fmt::format("HTTP status {} error ({}) for url ({})", kind, status, url);
  return fmt::format("HTTP status {} error ({} {}) for url ({})", kind, status, reason, url);
}

// Each other byte becomes "%" and two upper-case hex digits of its high and low nibbles: "a b/"
// gives "a%20b%2F". Reserving three bytes per input byte covers the worst case.
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Unlike percent_encode, "*" is kept and "~" is encoded. For example, the pairs ("q","a b") and
// ("x","&") give "q=a+b&x=%26".
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Form encoding: space as '+', the rest as percent-encoding.
  auto enc = [](std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
      if (c == ' ') {
        out.push_back('+');
      } else if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
        out.push_back(static_cast<char>(c));
      } else {
        out += fmt::format("%{:02X}", c);
      }
    }
    return out;
  };
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += enc(k);
    out.push_back('=');
    out += enc(v);
  }
  return out;
}

Result<Json> body_json(const Response& response) {
  auto parsed = parse_json(response.body);
  // The parser's text is kept and prefixed, and the error is classed as HTTP.
  if (!parsed) return fail(Error::http(fmt::format("error decoding response body: {}", parsed.error().text())));
  return parsed;
}

}  // namespace vdh::net
