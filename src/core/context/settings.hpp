#pragma once
// Every outside address the program talks to, and the installation's stall limit. Defaults
// are build settings; only a dev-overrides build reads replacements of the addresses from the
// JSON file named by VDH_ENDPOINTS.
#include <chrono>
#include <memory>
#include <string>

#include "util/error.hpp"

namespace vdh {

struct Settings {
  std::string service_base;             // SERVICE_BASE, no trailing slash
  std::string microsoft_account_base;   // MICROSOFT_ACCOUNT_BASE
  std::string xbox_user_auth_base;      // XBOX_USER_AUTH_BASE
  std::string xsts_base;                // XSTS_BASE
  std::string minecraft_services_base;  // MINECRAFT_SERVICES_BASE
  std::string session_server_base;      // SESSION_SERVER_BASE
  std::string version_manifest_base;    // VERSION_MANIFEST_BASE
  std::string asset_object_base;        // ASSET_OBJECT_BASE
  std::string adoptium_api_base;        // ADOPTIUM_API_BASE
  std::string forge_maven_base;         // FORGE_MAVEN_BASE
  std::string avatar_service;           // AVATAR_SERVICE: the page's player heads (handed to it)
  std::string app_identifier;           // names the application data folder
  std::string updater_pubkey;           // minisign public key, base64
  std::string discord_app_id;           // DISCORD_APP_ID: the rich-presence application, decimal text
  std::string extra_ca_file;            // PEM file trusted besides the system store; empty = none
  // An installation request or download that receives nothing for this long fails its attempt.
  std::chrono::seconds stall_timeout{60};

  // The build's defaults.
  static Settings defaults();
  // Defaults, then (dev-overrides builds only) the file named by VDH_ENDPOINTS.
  static Result<Settings> load();
  // Applies the members of a JSON object whose keys are the field names above.
  static Result<Settings> from_overrides(Settings base, const std::string& json_text);
};

bool dev_overrides_enabled();

}  // namespace vdh
