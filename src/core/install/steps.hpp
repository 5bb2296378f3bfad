#pragma once
// What every installation step is handed by the pipeline.
#include "app/settings.hpp"
#include "install/download/download.hpp"
#include "net/http_client.hpp"
#include "platform/descriptor.hpp"

namespace vdh::install {

struct StepContext {
  net::Client& client;
  const Settings& settings;
  const ProgressCallback& progress;
  const platform::Descriptor& system = platform::host_descriptor();
};

}  // namespace vdh::install
