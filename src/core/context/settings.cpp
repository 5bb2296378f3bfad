/*
 * Builds the program's Settings from compile-time defaults and, only in builds with
 * VDH_DEV_OVERRIDES, from a JSON file named by the VDH_ENDPOINTS environment variable. Overrides
 * are applied through a table of member pointers, so each listed string field can be replaced by a
 * JSON string under its own name. stall_timeout has no entry in the table and keeps its default.
 */
#include "context/settings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "net/json.hpp"

namespace vdh {

Settings Settings::defaults() {
  Settings s;
  s.service_base = VDH_SERVICE_BASE;
  s.microsoft_account_base = VDH_MICROSOFT_ACCOUNT_BASE;
  s.xbox_user_auth_base = VDH_XBOX_USER_AUTH_BASE;
  s.xsts_base = VDH_XSTS_BASE;
  s.minecraft_services_base = VDH_MINECRAFT_SERVICES_BASE;
  s.session_server_base = VDH_SESSION_SERVER_BASE;
  s.version_manifest_base = VDH_VERSION_MANIFEST_BASE;
  s.asset_object_base = VDH_ASSET_OBJECT_BASE;
  s.adoptium_api_base = VDH_ADOPTIUM_API_BASE;
  s.forge_maven_base = VDH_FORGE_MAVEN_BASE;
  s.avatar_service = VDH_AVATAR_SERVICE;
  s.app_identifier = VDH_APP_IDENTIFIER;
  s.updater_pubkey = VDH_UPDATER_PUBKEY;
  s.discord_app_id = VDH_DISCORD_APP_ID;
  return s;
}

bool dev_overrides_enabled() {
#ifdef VDH_DEV_OVERRIDES
  return true;
#else
  return false;
#endif
}

Result<Settings> Settings::from_overrides(Settings s, const std::string& text) {
  auto parsed = parse_json(text);
  if (!parsed) return fail(parsed.error());
  if (!parsed->is_object()) return fail("endpoint overrides must be a JSON object");
  struct Field {
    const char* key;
    // Pointer to a std::string member of Settings, written through s.*member below.
    std::string Settings::*member;
  };
  // extra_ca_file is not set by defaults(), so it can only get a value from this table.
  static constexpr Field kFields[] = {
      {"service_base", &Settings::service_base},
      {"microsoft_account_base", &Settings::microsoft_account_base},
      {"xbox_user_auth_base", &Settings::xbox_user_auth_base},
      {"xsts_base", &Settings::xsts_base},
      {"minecraft_services_base", &Settings::minecraft_services_base},
      {"session_server_base", &Settings::session_server_base},
      {"version_manifest_base", &Settings::version_manifest_base},
      {"asset_object_base", &Settings::asset_object_base},
      {"adoptium_api_base", &Settings::adoptium_api_base},
      {"forge_maven_base", &Settings::forge_maven_base},
      {"avatar_service", &Settings::avatar_service},
      {"app_identifier", &Settings::app_identifier},
      {"updater_pubkey", &Settings::updater_pubkey},
      {"discord_app_id", &Settings::discord_app_id},
      {"extra_ca_file", &Settings::extra_ca_file},
  };
  for (const auto& f : kFields) {
    // Keys that are missing or not strings leave the field as it was; keys not in the table are
    // ignored.
    if (auto v = json_string(*parsed, f.key)) s.*(f.member) = *v;
  }
  return s;
}

Result<Settings> Settings::load() {
  Settings s = defaults();
  if (!dev_overrides_enabled()) return s;
  const char* file = std::getenv("VDH_ENDPOINTS");
  // An unset or empty variable means no overrides, not an error.
  if (!file || !*file) return s;
  std::ifstream in(file, std::ios::binary);
  // A named file that cannot be opened is an error, unlike an absent variable.
  if (!in) return fail(fmt::format("cannot read endpoint overrides {}", file));
  std::ostringstream buf;
  buf << in.rdbuf();
  return from_overrides(std::move(s), buf.str());
}

}  // namespace vdh
