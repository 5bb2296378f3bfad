/*
 * Builds the self-updater from settings and runs its steps in order: check fetches and parses the
 * manifest and picks this platform's package, download streams it, verify checks its minisign
 * signature and offered version, and install hands the verified bytes to install_package.
 * build_updater is the only way to obtain an Updater. It refuses a non-https endpoint, an unusable
 * key or an unparsable running version before any request. Address parsing and file-name
 * extraction go through libcurl's URL interface.
 */
#include "update/updater.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include "context/product.hpp"
#include "platform/descriptor.hpp"

namespace vdh::update {

namespace {

// The address parser's verdict on the endpoint text.
Result<std::string> parse_address(const std::string& text) {
  // The handle is cleaned up on every path after creation. A failure in either the set or the
  // scheme lookup becomes libcurl's error text.
  CURLU* url = curl_url();
  if (!url) return fail(Error::update("cannot create an address parser"));
  CURLUcode rc = curl_url_set(url, CURLUPART_URL, text.c_str(), 0);
  std::string scheme;
  if (rc == CURLUE_OK) {
    char* part = nullptr;
    rc = curl_url_get(url, CURLUPART_SCHEME, &part, 0);
    if (part) {
      scheme = part;
      curl_free(part);
    }
  }
  curl_url_cleanup(url);
  if (rc != CURLUE_OK) return fail(Error::fixed(curl_url_strerror(rc)));
  return scheme;
}

}  // namespace

std::string package_file_name(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return {};
  std::string name;
  char* path = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK && path) {
    std::string_view p(path);
    name = p.substr(p.rfind('/') + 1);
  }
  if (path) curl_free(path);
  curl_url_cleanup(u);
  return name;
}

namespace {

bool is_https(std::string_view url) { return url.size() > 8 && curl_strnequal(url.data(), "https://", 8); }

}  // namespace

// Here require_signed_version is always true; no setting turns it off.
UpdaterConfig updater_config(const Settings& settings) { return {settings.updater_pubkey, true}; }

Result<Updater> build_updater(const Settings& settings) {
  UpdaterConfig config = updater_config(settings);
  std::string endpoint = settings.service_base + std::string(kManifestPath);
  auto scheme = parse_address(endpoint);
  if (!scheme) return fail(scheme.error());
  // Update code arrives over this address: plain HTTP is refused.
  if (*scheme != "https") return fail(Error::update(fmt::format("the update endpoint must use https: {}", endpoint)));

  auto key = parse_public_key(config.pubkey);
  if (!key) return fail(key.error());
  // The compiled-in version must parse, otherwise the manifest version has nothing to be ordered
  // against.
  auto current = SemVer::parse(kVersion);
  if (!current) return fail(Error::update(fmt::format("invalid running version: {}", current.error().text())));
  auto client = net::Client::create({fmt::format("Vdh-Launcher-Updater/{}", kVersion), settings.extra_ca_file});
  if (!client) return fail(client.error());

  Updater u;
  u.client_ = std::move(*client);
  u.endpoint_ = std::move(endpoint);
  u.key_ = *key;
  u.require_signed_version_ = config.require_signed_version;
  u.current_ = std::move(*current);
  u.stall_timeout_ = settings.stall_timeout;
  return u;
}

Result<std::optional<Update>> Updater::check() const {
  net::Request req;
  req.url = endpoint_;
  req.headers.push_back({"Accept", "application/json"});
  req.stall_timeout = stall_timeout_;
  auto response = client_->send_checked(req);
  if (!response) return fail(response.error());
  auto manifest = parse_manifest(response->body);
  if (!manifest) return fail(manifest.error());
  // A manifest version that does not order after the running one is "no update", not an error.
  // With 1.2.0 running, 1.2.0-rc.1 and 1.2.0 both give an empty result.
  if (manifest->version <= current_) return std::optional<Update>();

  auto key = platform::host_descriptor().update_platform_key;
  auto package = package_for(*manifest, key);
  if (!package) return fail(package.error());
  // The package address is checked on its own, since the manifest gives it independently of the
  // endpoint.
  if (!is_https(package->url))
    return fail(Error::update(fmt::format("the update package address must use https: {}", package->url)));
  return std::optional<Update>(
      Update{std::move(manifest->version), std::move(manifest->notes), std::move(manifest->pub_date), *package});
}

Result<std::string> Updater::download(const Update& update, const ChunkCallback& on_chunk) const {
  return download_package(*client_, update.package.url, on_chunk, stall_timeout_);
}

// The package arrives by value and is moved into the VerifiedPackage. The trusted comment must
// name the full to_string of the offered version, build metadata included.
Result<VerifiedPackage> Updater::verify(const Update& update, std::string package) const {
  auto comment = verify_signature(key_, update.package.signature, package);
  if (!comment) return fail(comment.error());
  std::string version = update.version.to_string();
  if (require_signed_version_ && !names_version(*comment, version))
    return fail(Error::update(fmt::format("the update signature does not name version {} (trusted comment: {})",
                                          version, *comment)));
  // The file name comes from the package address and is "" when that has no last segment.
  return VerifiedPackage(std::move(package), package_file_name(update.package.url));
}

Result<Installed> Updater::install(const VerifiedPackage& package, const std::filesystem::path& executable) const {
  return install_package(package.file_name(), package.bytes(), executable);
}

}  // namespace vdh::update
