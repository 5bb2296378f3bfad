#pragma once
// Launcher: the one application state shared by every command and task.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "context/settings.hpp"
#include "net/http_client.hpp"
#include "net/json.hpp"
#include "platform/credential_store.hpp"
#include "util/sync.hpp"

namespace vdh {

struct Session {
  std::string token;         // the service's session token
  std::string access_token;  // Minecraft services token
  std::string uuid;          // profile id
  std::string name;          // profile name
};

struct Launcher {
  Launcher(std::shared_ptr<const Settings> s, std::shared_ptr<net::Client> c)
      : settings(std::move(s)), client(std::move(c)) {}

  std::shared_ptr<const Settings> settings;
  std::shared_ptr<net::Client> client;
  Guarded<std::optional<Session>> session;
  FifoMutex install_lock;
  Guarded<std::optional<Json>> last_install;
  StopSignal stop;
  std::atomic<bool> running{false};
  // Where the refresh token is kept; null means platform::system_credential_store().
  std::shared_ptr<platform::CredentialStore> credentials;
};

}  // namespace vdh
