#pragma once
// The maker's update manifest and package on an HttpsServer: GET /launcher/latest.json and
// GET /launcher/packages/<name>.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "fakes/https_server.hpp"
#include "platform/descriptor.hpp"

namespace vdh::fakes {

struct UpdateRelease {
  std::string version = "0.1.28";
  std::string package;                        // the bytes served as the package
  std::optional<std::string> signature;       // the manifest's "signature"; absent when nullopt
  std::string platform_key{platform::host_descriptor().update_platform_key};  // this system's
  bool content_length = true;                 // false: chunked transfer without Content-Length
  int package_status = 200;
  // Called on the server before the package's last piece goes out.
  std::function<void()> before_last_piece;
};

class UpdateServer {
 public:
  explicit UpdateServer(HttpsServer& server);
  ~UpdateServer();

  // Serves a manifest offering `release` and its package.
  void publish(UpdateRelease release);
  // Serves this text as the manifest, with this status.
  void serve_manifest(std::string body, int status = 200);

  // From now on every package download waits before its last piece until release(), so that
  // a test can look at a launcher in the middle of its update.
  void hold();
  // From now on every manifest request is answered only after release(): an endpoint that
  // accepts the connection and never answers.
  void hold_manifest();
  void release();
  // Downloads waiting at their last piece now.
  int waiting() const;

  std::string package_url() const;
  std::size_t manifest_requests() const { return server_.count("GET", "/launcher/latest.json"); }
  std::size_t package_requests() const { return server_.count("GET", "/launcher/packages/launcher"); }

 private:
  HttpsServer& server_;
  mutable std::mutex m_;
  std::condition_variable released_cv_;
  bool held_ = false;
  bool manifest_held_ = false;
  int waiting_ = 0;
  std::string manifest_;
  int manifest_status_ = 404;
  UpdateRelease release_;
};

}  // namespace vdh::fakes
