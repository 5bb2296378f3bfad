/*
 * Carries out an interactive sign-in without a window system. The window-opened hook navigates the
 * fake window to its address. It then fetches the authorize page over TLS, checking the server
 * against the test CA, and navigates on to where that page points, which lets auth::login finish.
 * sign_in installs this hook, and an in-memory credential store if none is set, before calling
 * login.
 */
#include "fakes/auth_sign_in.hpp"

#include "auth/commands.hpp"
#include "fakes/auth_credential_store.hpp"
#include "fakes/https_server.hpp"

namespace vdh::fakes {

std::string follow_authorize_page(const std::string& url) {
  // https://host:port/path?query
  constexpr std::string_view kScheme = "https://";
  // Only https URLs with an explicit port are followed. Any other URL gives an empty string, and
  // no second navigation happens.
  if (!url.starts_with(kScheme)) return {};
  auto slash = url.find('/', kScheme.size());
  std::string authority = url.substr(kScheme.size(), slash - kScheme.size());
  // A URL with no path asks for "/".
  std::string target = slash == std::string::npos ? "/" : url.substr(slash);
  // rfind takes the last colon, so the part after it is always the port.
  auto colon = authority.rfind(':');
  if (colon == std::string::npos) return {};
  std::string host = authority.substr(0, colon);
  // cpp-httplib built with mingw matches no IP address in a certificate: ask for the name.
  if (host == "127.0.0.1") host = "localhost";
  httplib::SSLClient client(host, std::stoi(authority.substr(colon + 1)));
  client.set_ca_cert_path(TestCa::get().ca_file.string());
  client.enable_server_certificate_verification(true);
  client.set_url_encode(false);
  auto res = client.Get(target.c_str());
  if (!res) return {};
  // In redirect mode the next address is the Location header. Otherwise the page's continue link
  // is used.
  if (res->status == 302) return res->get_header_value("Location");
  // The page form: the target of its link.
  constexpr std::string_view kLink = "id=\"continue\" href=\"";
  auto at = res->body.find(kLink);
  if (at == std::string::npos) return {};
  auto start = at + kLink.size();
  // The address runs from after href=" to the next quote.
  return res->body.substr(start, res->body.find('"', start) - start);
}

void play_sign_in_windows(FakeAppHandle& app) {
  app.on_window_opened([&app](WindowId id, const ExternalWindowSpec& spec) {
    // If the first navigation fails, the window is not sent anywhere else.
    if (!app.navigate(id, spec.url)) return;
    std::string next = follow_authorize_page(spec.url);
    // An empty result means the authorize page gave no next address, so the window stays where it
    // is.
    if (!next.empty()) app.navigate(id, next);
  });
}

Result<Json> sign_in(Launcher& st, FakeAppHandle& app) {
  // An existing store is kept, so a test can provide its own store with failure switches set.
  if (!st.credentials) st.credentials = std::make_shared<MemoryCredentialStore>();
  play_sign_in_windows(app);
  return auth::login(app, st);
}

}  // namespace vdh::fakes
