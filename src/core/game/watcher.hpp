#pragma once
// The game watcher: waits for the game's end or a stop request, then restores the folder,
// frees the game slot and tells the page.
#include <atomic>
#include <filesystem>
#include <memory>

#include "context/app_handle.hpp"
#include "platform/process.hpp"
#include "util/sync.hpp"

namespace vdh::game {

// "game-exit" carries the exit code, or null when the game was stopped, died by a signal or
// its end could not be read. At the end `running` is released through `stop`.
void watch_game(AppHandle& app, StopSignal& stop, std::atomic<bool>& running, std::shared_ptr<platform::Process> child,
                std::filesystem::path game);

}  // namespace vdh::game
