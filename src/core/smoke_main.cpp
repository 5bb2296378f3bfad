// Headless check: builds the settings and the HTTP client the way start-up does.
#include <cstdio>

#include "context/settings.hpp"
#include "net/http_client.hpp"

int main() {
  auto settings = vdh::Settings::load();
  if (!settings) {
    std::fprintf(stderr, "settings: %s\n", settings.error().text().c_str());
    return 101;
  }
  auto client = vdh::net::Client::create({std::string(vdh::net::kUserAgent), settings->extra_ca_file});
  if (!client) {
    std::fprintf(stderr, "http client: %s\n", client.error().text().c_str());
    return 101;
  }
  std::printf("vdh core ready: service %s\n", settings->service_base.c_str());
  return 0;
}
