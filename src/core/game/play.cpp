#include "game/play.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "auth/api.hpp"
#include "game/game_log.hpp"
#include "game/launch_args.hpp"
#include "game/ranked_mode.hpp"
#include "game/watcher.hpp"
#include "platform/c_file.hpp"
#include "platform/private_file.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;

namespace vdh::game {

namespace {

std::unexpected<Error> free_slot(Launcher& st, Error e) {
  // A stop asked for while this play prepared must not reach the next game.
  st.stop.release(st.running);
  return fail(std::move(e));
}

Result<std::shared_ptr<std::FILE>> open_log(const fs::path& file) {
  // Emptied first, then opened for appending: the game's standard error is appended through
  // its own handle, and both must write at the end of the file. Close-on-exec ("e"), so no
  // child (the game included) inherits the launcher's handle.
  std::FILE* f = platform::open_c_file(file, "wbe");
  if (!f) return fail(Error::io_errno(errno));
  std::fclose(f);
  f = platform::open_c_file(file, "abe");
  if (!f) return fail(Error::io_errno(errno));
  return std::shared_ptr<std::FILE>(f, [](std::FILE* p) { std::fclose(p); });
}

}  // namespace

std::optional<std::string> server_text(const PlayArgs& args) {
  if (!args.host) return std::nullopt;
  return fmt::format("{}:{}", *args.host, args.port.value_or(25565));
}

Result<void> play(AppHandle& app, Launcher& st, PlayArgs args) {
  if (args.join && !auth::is_join_code(*args.join)) return fail("bad game code");
  if (st.running.exchange(true)) return {};
  try {
    auto session = st.session.with([](const std::optional<Session>& s) { return s; });
    if (!session) return free_slot(st, Error::fixed("not logged in"));
    auto installed = install::run_install(app, st, true);
    if (!installed) return free_slot(st, installed.error());
    return launch_installed(app, st, *installed, *session, args);
  } catch (...) {
    // The dispatcher reports the task's failure; the slot must not stay taken.
    st.stop.release(st.running);
    throw;
  }
}

Result<void> launch_installed(AppHandle& app, Launcher& st, const install::InstallResult& installed,
                              const Session& session, const PlayArgs& args, TaskPool& pool) {
  const fs::path& game = installed.game_dir;
  auto ranked = args.ranked ? enter_ranked_mode(game) : leave_ranked_mode(game);
  if (!ranked) return free_slot(st, ranked.error());

  Opts opts = args.opts.value_or(Opts{});
  opts.join = args.join;
  auto server = server_text(args);
  LaunchArgs launch = build_launch_args(game, installed.vanilla, installed.forge,
                                        Player{session.name, session.uuid, session.access_token}, server, opts);

  fs::path logs = game / "logs";
  std::error_code ec;
  fs::create_directories(logs, ec);
  if (ec) return free_slot(st, Error::io(ec));
  fs::path log_file = logs / "launcher-game.log";
  auto log = open_log(log_file);
  if (!log) return free_slot(st, log.error());

  // The arguments hold the access token: they go in a file only this user can read, never on
  // the command line that every local user can see. The file goes once the game runs.
  auto arg_file = platform::write_private_file("game-arguments", java_argument_file(launch));
  if (!arg_file) return free_slot(st, arg_file.error());
  auto drop_arg_file = [file = *arg_file] { platform::remove_private_file(file); };

  platform::ProcessSpec spec;
  spec.program = installed.java;
  spec.args = {"@" + arg_file->string()};
  spec.cwd = game;
  spec.pipe_stdout = true;
  spec.stderr_file = log_file;
  spec.stdin_null = false;
  auto spawned = platform::Process::spawn(spec);
  if (!spawned) {
    drop_arg_file();
    return free_slot(st, spawned.error());
  }
  std::shared_ptr<platform::Process> child = std::move(*spawned);

  bool server_given = args.host.has_value();
  pool.spawn([child, log = *log, server_given, &st, drop_arg_file] {
    read_game_log(child, log, server_given, st.stop, drop_arg_file);
  });

  if (auto r = app.emit("game-started", nullptr); !r) return free_slot(st, r.error());

  pool.spawn([&app, &st, child, game] { watch_game(app, st.stop, st.running, child, game); });
  return {};
}

}  // namespace vdh::game
