/*
 * Runs a cpp-httplib TLS server on a loopback port for tests and logs each request it handles.
 * TestCa::get resolves the certificate files once, with an environment variable overriding the
 * build-time folder. The constructor loads those files, installs a post-routing hook that appends
 * a LoggedRequest under m_, binds, deepens the listen backlog and serves on a background thread.
 * The query methods copy or filter that log under the same mutex, and stop and the destructor end
 * serving and join the thread.
 */
#include "fakes/https_server.hpp"
#include "fakes/stream_shim.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace vdh::fakes {

const TestCa& TestCa::get() {
  // A function-local static, so the paths are fixed on first use and later changes to the
  // environment variable have no effect.
  static const TestCa ca = [] {
    std::filesystem::path dir = VDH_TEST_CA_DIR;
    if (const char* env = std::getenv("VDH_TEST_CA_DIR"); env && *env) dir = env;
    return TestCa{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  }();
  return ca;
}

std::string LoggedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool LoggedRequest::has_header(const std::string& name) const { return headers.count(name) > 0; }

HttpsServer::HttpsServer() {
  const auto& ca = TestCa::get();
  server_ = std::make_unique<httplib::SSLServer>(ca.cert_file.string().c_str(), ca.key_file.string().c_str());
  if (!server_->is_valid()) throw std::runtime_error("test server certificate missing: " + ca.cert_file.string());
  server_->set_keep_alive_max_count(1000);
  // A kept-alive connection holds a worker: enough for 16 parallel downloads and then some.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_->set_tcp_nodelay(true);  // no 40 ms delayed-ACK stall between header and body writes
  // Logged after the handler but before the answer is written, so a client that has its
  // answer always finds its request in the log.
  server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    LoggedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [k, v] : req.headers) {
      // Names are lower-cased, so header() and has_header() need lower-case names. The multimap
      // keeps every value of a repeated header.
      std::string lk = k;
      std::transform(lk.begin(), lk.end(), lk.begin(), [](unsigned char c) { return std::tolower(c); });
      // cpp-httplib adds these itself on the server side
      if (lk == "remote_addr" || lk == "remote_port" || lk == "local_addr" || lk == "local_port") continue;
      r.headers.emplace(lk, v);
    }
    r.body = req.body;
    r.status = res.status;
    std::lock_guard lock(m_);
    log_.push_back(std::move(r));
  });
  // Binding before listening gives the port up front, so raise_listen_backlog can find the socket.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
  shim::raise_listen_backlog(port_);
  // The constructor then polls each millisecond until the server reports running, so a request
  // sent as soon as it returns is accepted.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsServer::~HttpsServer() { stop(); }

void HttpsServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<LoggedRequest> HttpsServer::requests() const {
  std::lock_guard lock(m_);
  return log_;
}

std::vector<LoggedRequest> HttpsServer::requests_to(const std::string& path) const {
  std::lock_guard lock(m_);
  std::vector<LoggedRequest> out;
  for (const auto& r : log_)
    if (r.path == path) out.push_back(r);
  return out;
}

std::size_t HttpsServer::count(const std::string& method, const std::string& path) const {
  std::lock_guard lock(m_);
  return std::count_if(log_.begin(), log_.end(), [&](const LoggedRequest& r) { return r.method == method && r.path == path; });
}

void HttpsServer::clear_log() {
  std::lock_guard lock(m_);
  log_.clear();
}

}  // namespace vdh::fakes
