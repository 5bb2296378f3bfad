#include "gtk/run.hpp"

#include <gtk/gtk.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app_config.hpp"
#include "context/launcher.hpp"
#include "context/settings.hpp"
#include "gtk/config_thread.hpp"
#include "gtk/gtk_shell.hpp"
#include "gtk/rendering.hpp"
#include "gtk/single_instance.hpp"
#include "net/http_client.hpp"
#include "presence/presence.hpp"
#include "update/self_install.hpp"

namespace vdh::shell {

namespace {

constexpr int kStartupFailure = 101;

int startup_failure(const std::string& what) {
  std::fprintf(stderr, "vdh-launcher: %s\n", what.c_str());
  std::fflush(stderr);
  return kStartupFailure;
}

}  // namespace

int run(int argc, char** argv, EmbeddedAssets assets, EmbeddedAssets icons) {
  keep_inspector_only_for_development(dev_overrides_enabled());
  // 1. TLS for the whole process before any connection; a second initialisation keeps the first.
  OPENSSL_init_ssl(0, nullptr);

  auto loaded = Settings::load();
  if (!loaded) return startup_failure("reading the settings failed: " + loaded.error().text());
  auto settings = std::make_shared<const Settings>(std::move(*loaded));

  // 2. One instance: a second start knocks on the first (which focuses its window) and ends.
  SingleInstance::Role role = SingleInstance::Role::First;
  auto instance = SingleInstance::acquire(settings->app_identifier, role);
  if (!instance) return startup_failure("single instance: " + instance.error().text());
  if (role == SingleInstance::Role::Second) return 0;

  // Only the first instance: a later start must not take the file a running update writes.
  if (auto exe = update::running_executable()) update::remove_update_leftovers(*exe);

  // Before gtk_init: WebKit's processes inherit the choice.
  choose_painting();

  if (!gtk_init_check(&argc, &argv)) return startup_failure("running the application failed: cannot open the display");

  // 3. The one HTTP client.
  auto client = net::Client::create({std::string(net::kUserAgent), settings->extra_ca_file});
  if (!client) return startup_failure("building the HTTP client failed: " + client.error().text());

  // The state objects live as long as the process: tasks may still hold them at exit.
  auto* launcher = new Launcher(settings, *client);

  std::shared_ptr<presence::Presence> presence;
  try {
    presence = presence::Presence::create(*settings);
  } catch (const std::exception& e) {
    return startup_failure(std::string("starting the presence thread failed: ") + e.what());
  }
  new std::shared_ptr<presence::Presence>(presence);

  std::vector<std::string> args(argv, argv + argc);
  auto* shell = new GtkShell(settings, args);
  // WebDriver starts the program with --automation; a release build never lets it drive.
  if (dev_overrides_enabled() && args.size() > 1 && std::find(args.begin() + 1, args.end(), "--automation") != args.end())
    shell->allow_automation();
  auto* dispatcher = new Dispatcher(*launcher, *presence, *shell);
  shell->set_command_handler([dispatcher](std::string_view command, const Json& a, Reply reply) {
    return dispatcher->dispatch(command, a, std::move(reply));
  });

  // The configuration is built on a thread of its own with an 8 MiB stack.
  std::optional<AppConfig> config;
  auto built = run_on_own_thread("vdh-config", kConfigThreadStack,
                                 [&] { config = build_app_context(*settings, assets); });
  if (!built) {
    if (built.error().kind() == ErrorKind::Io) return startup_failure(built.error().text());
    return startup_failure("creating the application configuration failed: " + built.error().text());
  }

  config->icon_images = icons;
  if (auto started = shell->start(std::move(*config)); !started)
    return startup_failure("running the application failed: " + started.error().text());

  (*instance)->watch([shell] { shell->focus_main(); });
  shell->run();
  return 0;
}

}  // namespace vdh::shell
