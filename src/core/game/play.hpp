#pragma once
// The play command: the game started for the signed-in player.
#include <cstdint>
#include <optional>
#include <string>

#include "context/app_handle.hpp"
#include "context/launcher.hpp"
#include "context/task_pool.hpp"
#include "game/opts.hpp"
#include "install/install.hpp"
#include "util/error.hpp"

namespace vdh::game {

struct PlayArgs {
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  bool ranked = false;
  std::optional<Opts> opts;
  std::optional<std::string> join;
};

// Null (success) also when a game already runs or another play is under way.
Result<void> play(AppHandle& app, Launcher& st, PlayArgs args);

// Everything after the installation: ranked mode, command line, log, the game process, its
// log reader and watcher, "game-started". The caller holds the game slot (Launcher.running);
// a failure frees it.
Result<void> launch_installed(AppHandle& app, Launcher& st, const install::InstallResult& installed,
                              const Session& session, const PlayArgs& args, TaskPool& pool = TaskPool::shared());

// "{host}:{port}" (25565 when no port is given), or nothing without a host.
std::optional<std::string> server_text(const PlayArgs& args);

}  // namespace vdh::game
