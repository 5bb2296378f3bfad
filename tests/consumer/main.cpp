/*
 * Builds a launcher whose service is a local HTTPS test server and exits 0 only if its client's
 * GET of /x comes back with the body "ok".
 */
#include "context/launcher.hpp"
#include "fakes/https_server.hpp"
#include "fakes/test_support.hpp"

int main() {
  vdh::fakes::HttpsServer server;
  auto st = vdh::fakes::make_launcher(vdh::fakes::settings_for(server.base_url()));
  server.server().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  auto r = st->client->send({"GET", server.base_url() + "/x", {}, std::nullopt, {}});
  return r && r->body == "ok" ? 0 : 1;
}
