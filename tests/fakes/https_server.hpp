#pragma once
// An in-process HTTPS server on loopback for tests: cpp-httplib over TLS with the test CA,
// with a log of every request it answered.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vdh::fakes {

struct TestCa {
  std::filesystem::path ca_file;    // trust this
  std::filesystem::path cert_file;  // the server's certificate (localhost, 127.0.0.1)
  std::filesystem::path key_file;
  static const TestCa& get();
};

struct LoggedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query as sent
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  int status = 0;

  std::string header(const std::string& name) const;  // "" when absent
  bool has_header(const std::string& name) const;
};

class HttpsServer {
 public:
  HttpsServer();
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // https://127.0.0.1:{port}
  std::string base_url() const;
  int port() const { return port_; }

  // Register handlers before or after start; cpp-httplib routes by regular expression.
  httplib::SSLServer& server() { return *server_; }

  std::vector<LoggedRequest> requests() const;
  std::vector<LoggedRequest> requests_to(const std::string& path) const;
  std::size_t count(const std::string& method, const std::string& path) const;
  void clear_log();

  // Stops accepting; later requests fail to connect.
  void stop();

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex m_;
  std::vector<LoggedRequest> log_;
};

}  // namespace vdh::fakes
