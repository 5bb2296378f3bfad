#pragma once
// The game watcher: waits for the game's end or a stop request, then restores the folder,
// frees the game slot and tells the page.
#include <filesystem>
#include <memory>

#include "context/app_handle.hpp"
#include "context/launcher.hpp"
#include "platform/process.hpp"

namespace vdh::game {

// "game-exit" carries the exit code, or null when the game was stopped, died by a signal or
// its end could not be read.
void watch_game(AppHandle& app, Launcher& st, std::shared_ptr<platform::Process> child,
                std::filesystem::path game);

}  // namespace vdh::game
