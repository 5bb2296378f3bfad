#pragma once
// What every installation step is handed by the pipeline.
#include <string>
#include <utility>

#include "context/settings.hpp"
#include "install/download/download.hpp"
#include "net/http_client.hpp"
#include "platform/descriptor.hpp"

namespace vdh::install {

struct StepContext {
  net::Client& client;
  const Settings& settings;
  const ProgressCallback& progress;
  const platform::Descriptor& system = platform::host_descriptor();

  // A plain GET and the download options, both under the settings' stall limit.
  net::Request get(std::string url) const {
    net::Request req;
    req.url = std::move(url);
    req.stall_timeout = settings.stall_timeout;
    return req;
  }
  DownloadOptions downloads() const {
    DownloadOptions options;
    options.stall_timeout = settings.stall_timeout;
    return options;
  }
};

}  // namespace vdh::install
