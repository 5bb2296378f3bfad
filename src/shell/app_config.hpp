#pragma once
// The application's configuration: fixed at build time, built once at start-up on its own
// thread and handed to the window system.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"
#include "context/settings.hpp"
#include "net/json.hpp"

namespace vdh::shell {

inline constexpr std::string_view kAppProductName = "Vdh Launcher";
inline constexpr std::string_view kPackageName = "vdh-launcher";
inline constexpr std::string_view kMainWindowLabel = "main";

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' https: data:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "connect-src ipc: http://ipc.localhost";
inline constexpr std::string_view kDevContentSecurityPolicy =
    "default-src 'self'; img-src 'self' https: data:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "connect-src ipc: http://ipc.localhost ws://localhost:1420";

struct WindowConfig {
  std::string label;
  std::string page;   // asset path of the page, relative to the origin
  std::string title;
  int width = 0;      // logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool drag_drop_enabled = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  bool require_signed_version = true;
};

// What the page in a window may use besides the program's own commands.
struct Rights {
  std::string window_label;  // the one window that gets rights
  std::string origin;        // and only for pages of this origin
  std::vector<std::string> window_ops;
};

// The application context built by build_app_context.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::vector<WindowConfig> windows;
  std::string csp;
  std::string dev_csp;
  std::string dev_url;
  std::string frontend_dist;
  std::array<std::string, 5> icons;
  // The program's icon as PNGs ("/16x16.png" ... "/256x256.png"), set on every window.
  EmbeddedAssets icon_images;
  UpdaterConfig updater;
  Rights rights;
  // The outside addresses of the back end that the page uses too, handed to it at document start.
  Json page_settings;
  EmbeddedAssets assets;

  const WindowConfig& main_window() const;
  // The policy header with the script digests of the embedded page added to its script sources.
  std::string policy_header() const;
};

// The eight window operations the page in window "main" may call (bridge names).
const std::vector<std::string>& granted_window_ops();

// The identifier and the update address come from the build settings; nothing is read from a file.
AppConfig build_app_context(const Settings& settings, EmbeddedAssets assets);

// Whether the page loaded from `page_uri` in the window `label` may call commands.
bool page_has_rights(const Rights& rights, std::string_view label, std::string_view page_uri);

}  // namespace vdh::shell
