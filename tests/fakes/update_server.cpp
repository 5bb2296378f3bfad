/*
 * Fake update endpoints on an HttpsServer. The constructor registers a manifest route and a
 * package route, and publish() or serve_manifest() fill what they serve. hold(), hold_manifest()
 * and release() gate the responses through one mutex and one condition variable, and waiting()
 * counts downloads parked before their last piece. The destructor calls release(), so no handler
 * stays blocked on it.
 */
#include "fakes/update_server.hpp"

#include <algorithm>
#include <memory>

#include "net/json.hpp"

namespace vdh::fakes {

UpdateServer::UpdateServer(HttpsServer& server) : server_(server) {
  server_.server().Get("/launcher/latest.json", [this](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(m_);
    // The condition variable wait gives up m_ while held, so release() can take the lock. The
    // response is built after the hold ends.
    released_cv_.wait(lock, [this] { return !manifest_held_; });
    res.status = manifest_status_;
    res.set_content(manifest_, "application/json");
  });
  server_.server().Get("/launcher/packages/launcher", [this](const httplib::Request&, httplib::Response& res) {
    UpdateRelease r;
    {
      std::lock_guard lock(m_);
      // The release is copied under the lock, so the rest of the handler works without it.
      r = release_;
    }
    res.status = r.package_status;
    if (r.package_status < 200 || r.package_status >= 300) {
      res.set_content("no such package", "text/plain");
      return;
    }
    // Shared pointers let the provider and its copies keep the bytes and the hook alive after the
    // handler returns, since the provider runs later.
    auto data = std::make_shared<std::string>(std::move(r.package));
    auto hook = std::make_shared<std::function<void()>>(std::move(r.before_last_piece));
    auto provider = [this, data, hook](size_t offset, httplib::DataSink& sink) {
      constexpr size_t kPiece = 8192;
      if (offset >= data->size()) {
        sink.done();
        return true;
      }
      // Pieces are 8192 bytes. A 20000-byte package goes out as 8192, 8192 and 3616 bytes, and the
      // hook and the hold apply only before the 3616. An empty package reaches done() at offset 0,
      // so neither runs.
      size_t n = std::min(kPiece, data->size() - offset);
      if (offset + n == data->size()) {
        // The hook runs without m_ held.
        if (*hook) (*hook)();
        std::unique_lock lock(m_);
        ++waiting_;
        released_cv_.wait(lock, [this] { return !held_; });
        --waiting_;
      }
      return sink.write(data->data() + offset, n);
    };
    if (r.content_length) {
      res.set_content_provider(data->size(), "application/octet-stream",
                               [provider](size_t offset, size_t, httplib::DataSink& sink) {
                                 return provider(offset, sink);
                               });
    } else {
      res.set_chunked_content_provider("application/octet-stream", provider);
    }
  });
}

UpdateServer::~UpdateServer() { release(); }

void UpdateServer::hold() {
  std::lock_guard lock(m_);
  held_ = true;
}

void UpdateServer::hold_manifest() {
  std::lock_guard lock(m_);
  manifest_held_ = true;
}

void UpdateServer::release() {
  {
    std::lock_guard lock(m_);
    held_ = false;
    manifest_held_ = false;
  }
  // Notifying after unlocking wakes both the manifest handlers and the parked downloads.
  released_cv_.notify_all();
}

int UpdateServer::waiting() const {
  std::lock_guard lock(m_);
  return waiting_;
}

std::string UpdateServer::package_url() const { return server_.base_url() + "/launcher/packages/launcher"; }

// The manifest's status becomes 200. The signature field is left out when the release has none.
void UpdateServer::publish(UpdateRelease release) {
  Json entry = {{"url", package_url()}};
  if (release.signature) entry["signature"] = *release.signature;
  Json manifest = {{"version", release.version},
                   {"notes", "Fixes and improvements"},
                   {"pub_date", "2024-05-01T12:00:00Z"},
                   {"platforms", {{release.platform_key, entry}}}};
  std::lock_guard lock(m_);
  manifest_ = manifest.dump();
  manifest_status_ = 200;
  release_ = std::move(release);
}

void UpdateServer::serve_manifest(std::string body, int status) {
  std::lock_guard lock(m_);
  manifest_ = std::move(body);
  manifest_status_ = status;
}

}  // namespace vdh::fakes
