/*
 * Builds the fixed application configuration from the build settings and the embedded assets, and
 * answers two later questions about it: the main window's settings and the full content policy
 * header. page_has_rights decides, from the Rights recorded here, whether a page may use the
 * bridge.
 */
#include "app_config.hpp"

#include <stdexcept>

#include "context/product.hpp"

namespace vdh::shell {

const std::vector<std::string>& granted_window_ops() {
  static const std::vector<std::string> kOps = {"close",    "hide", "minimize",       "request_user_attention",
                                                "set_focus", "show", "start_dragging", "toggle_maximize"};
  return kOps;
}

const WindowConfig& AppConfig::main_window() const {
  for (const auto& w : windows)
    if (w.label == kMainWindowLabel) return w;
  // Every configuration built by build_app_context has this window, so reaching this line is a
  // program error.
  throw std::logic_error("the configuration has no window \"main\"");
}

std::string AppConfig::policy_header() const {
  std::string header = csp;
  // With the digest 'sha256-X' the header ends "...; script-src 'self' 'sha256-X'"; without a
  // digest the policy is returned unchanged.
  if (!assets.script_digest.empty()) {
    header += "; script-src 'self' ";
    header += assets.script_digest;
  }
  return header;
}

AppConfig build_app_context(const Settings& settings, EmbeddedAssets assets) {
  AppConfig c;
  c.product_name = kAppProductName;
  c.version = kVersion;
  c.identifier = settings.app_identifier;
  c.package_name = kPackageName;

  WindowConfig main;
  main.label = kMainWindowLabel;
  main.page = "index.html";
  main.title = "Vardenholt Launcher";
  main.width = 1280;
  main.height = 820;
  // The minimum equals the initial size, so the window can grow but cannot shrink below its
  // starting size.
  main.min_width = 1280;
  main.min_height = 820;
  main.center = true;
  c.windows.push_back(std::move(main));

  c.csp = kContentSecurityPolicy;
  c.dev_csp = kDevContentSecurityPolicy;
  c.dev_url = "http://localhost:1420/";
  c.frontend_dist = "../dist";
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

  c.updater.endpoints = {settings.service_base + "/launcher/latest.json"};
  c.updater.pubkey = settings.updater_pubkey;
  c.updater.require_signed_version = true;

  c.rights.window_label = kMainWindowLabel;
  c.rights.origin = kPageOrigin;
  c.rights.window_ops = granted_window_ops();

  c.page_settings = {{"serviceBase", settings.service_base}, {"avatarService", settings.avatar_service}};
  c.assets = assets;
  return c;
}

bool page_has_rights(const Rights& rights, std::string_view label, std::string_view page_uri) {
  if (label != rights.window_label) return false;
  if (page_uri.substr(0, rights.origin.size()) != rights.origin) return false;
  // "app://main" must be followed by the path, not by more host ("app://main.evil/").
  return page_uri.size() > rights.origin.size() && page_uri[rights.origin.size()] == '/';
}

}  // namespace vdh::shell
