#pragma once
// The self-update facility: one manifest endpoint, its own HTTP client and user agent, a check
// by semantic-version order, download, signature check and install.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/settings.hpp"
#include "net/http_client.hpp"
#include "update/manifest.hpp"
#include "update/package_download.hpp"
#include "update/self_install.hpp"
#include "update/signature.hpp"
#include "util/error.hpp"
#include "util/semver.hpp"

namespace vdh::update {

inline constexpr std::string_view kManifestPath = "/launcher/latest.json";

// The self-update settings of the application configuration.
struct UpdaterConfig {
  std::string pubkey;                   // minisign public key, base64
  bool require_signed_version = true;   // the signature must name the offered version
};

UpdaterConfig updater_config(const Settings& settings);

// An update the manifest offers for this platform.
struct Update {
  SemVer version;
  std::string notes;
  std::string pub_date;
  Package package;
};

// Package bytes whose signature has been checked; only Updater::verify makes one, so nothing
// unchecked can reach install().
class VerifiedPackage {
 public:
  std::string_view bytes() const { return bytes_; }
  // The last segment of the package address's path, decoded; says what the package is.
  const std::string& file_name() const { return file_name_; }

 private:
  friend class Updater;
  VerifiedPackage(std::string bytes, std::string file_name) : bytes_(std::move(bytes)), file_name_(std::move(file_name)) {}
  std::string bytes_;
  std::string file_name_;
};

class Updater {
 public:
  const std::string& endpoint() const { return endpoint_; }
  const SemVer& current_version() const { return current_; }

  // Fetches the manifest; an update only when its version orders after the running one. Both
  // the check and the download fail once nothing arrives for the settings' stall limit.
  Result<std::optional<Update>> check() const;
  Result<std::string> download(const Update& update, const ChunkCallback& on_chunk) const;
  Result<VerifiedPackage> verify(const Update& update, std::string package) const;
  // Puts the new launcher executable in place of `executable`, or starts the installer the
  // package is (Windows); after a started installer the launcher ends instead of restarting.
  Result<Installed> install(const VerifiedPackage& package, const std::filesystem::path& executable) const;

 private:
  friend Result<Updater> build_updater(const Settings& settings);
  Updater() = default;
  std::shared_ptr<net::Client> client_;
  std::string endpoint_;
  PublicKey key_;
  bool require_signed_version_ = true;
  SemVer current_;
  std::chrono::seconds stall_timeout_{0};
};

// The decoded last segment of a package address's path: "" when it has none, or when it does
// not parse or decodes to a control character.
std::string package_file_name(const std::string& url);

// An updater whose one endpoint is SERVICE_BASE + "/launcher/latest.json".
Result<Updater> build_updater(const Settings& settings);

}  // namespace vdh::update
