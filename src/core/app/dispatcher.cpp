/*
 * Routes page commands by name through two fixed lists. Window commands run at once on the calling
 * thread. Task commands are copied into a closure that runs on the task pool. Both paths answer
 * through a Reply, whose shared state lets every copy deliver only the first resolve or reject.
 * The answer helper turns a Result into a resolve with the value, or null for void, or into a
 * reject with the error text. A failure in reading the arguments rejects with the text Args built,
 * before the command itself runs.
 */
#include "app/dispatcher.hpp"

#include <array>
#include <exception>

#include "app/args.hpp"
#include "app/move_game.hpp"
#include "app/small_commands.hpp"
#include "auth/commands.hpp"
#include "game/play.hpp"
#include "install/install.hpp"
#include "update/commands.hpp"

namespace vdh {

Reply::Reply(Resolve resolve, Reject reject) : state_(std::make_shared<State>()) {
  state_->resolve = std::move(resolve);
  state_->reject = std::move(reject);
}

void Reply::resolve(const Json& value) const {
  // exchange returns the earlier flag, so across all copies only the first resolve or reject
  // reaches a callback, and a reject after a resolve is dropped. A missing callback still marks
  // the reply as done.
  if (state_->done.exchange(true)) return;
  if (state_->resolve) state_->resolve(value);
}

void Reply::reject(const std::string& text) const {
  if (state_->done.exchange(true)) return;
  if (state_->reject) state_->reject(text);
}

namespace {

// A name counts as a command only when it is in one of these lists. A listed name also needs a
// branch below, or dispatch accepts it and reply is never called.
constexpr std::array<std::string_view, 7> kWindowCommands = {"cancel_login", "game_dir", "open",    "pack_counts",
                                                             "restart",      "set_presence", "stop_game"};
constexpr std::array<std::string_view, 10> kTaskCommands = {"api",    "boot",     "install", "install_update", "login",
                                                            "logout", "move_game", "ping",   "play",           "resume"};

template <class T>
void answer(const Reply& reply, const Result<T>& r) {
  if (!r) {
    reply.reject(error_to_string(r.error()));
  } else if constexpr (std::is_void_v<T>) {
    reply.resolve(nullptr);
  } else {
    reply.resolve(Json(*r));
  }
}

}  // namespace

bool Dispatcher::is_command(std::string_view c) {
  for (auto n : kWindowCommands)
    if (n == c) return true;
  for (auto n : kTaskCommands)
    if (n == c) return true;
  return false;
}

bool Dispatcher::runs_on_window_thread(std::string_view c) {
  for (auto n : kWindowCommands)
    if (n == c) return true;
  return false;
}

// For an unknown name this returns false and leaves reply untouched, so the caller can answer in
// another way.
bool Dispatcher::dispatch(std::string_view command, const Json& args, Reply reply) {
  if (!is_command(command)) return false;
  if (runs_on_window_thread(command)) {
    run_window_command(command, args, reply);
  } else {
    // The name is copied to a std::string because the task runs after the caller's view may be
    // gone.
    run_task_command(std::string(command), args, reply);
  }
  return true;
}

void Dispatcher::run_window_command(std::string_view c, const Json& raw, const Reply& reply) {
  Args args(c, raw);
  if (c == "cancel_login") {
    auth::cancel_login(app_);
    reply.resolve(nullptr);
  } else if (c == "game_dir") {
    answer(reply, game_dir(app_));
  } else if (c == "open") {
    auto target = args.required_string("target");
    // reject returns void, so returning its call ends the branch with the rejection.
    if (!target) return reply.reject(target.error().text());
    answer(reply, open_target(app_, *target));
  } else if (c == "pack_counts") {
    answer(reply, pack_counts(app_));
  } else if (c == "restart") {
    restart(app_);
  } else if (c == "set_presence") {
    // The parser gives an optional Status, so the result is an optional inside an optional. An
    // absent key sends nullopt; a present key sends what the parser produced, which may itself be
    // empty.
    auto status = args.optional_record<std::optional<presence::Status>>(
        "status", [](const Json& v) { return presence::deserialize_status_arg(v); });
    if (!status) return reply.reject(status.error().text());
    presence_.send_status(status->has_value() ? std::move(**status) : std::nullopt);
    reply.resolve(nullptr);
  } else if (c == "stop_game") {
    stop_game(st_);
    reply.resolve(nullptr);
  }
}

void Dispatcher::run_task_command(const std::string& c, const Json& raw, const Reply& reply) {
  Launcher& st = st_;
  AppHandle& app = app_;
  // One counter shared by every dispatcher; the ids start at 1 and are used only in the text of a
  // task that threw.
  static std::atomic<std::uint64_t> next_task{1};
  std::uint64_t id = next_task++;
  // c, raw and reply are captured by value, so the worker owns copies after dispatch returns. st
  // and app are references, so the Launcher and the AppHandle must outlive every queued task.
  auto body = [c, raw, reply, &st, &app, id] {
    // Args is built inside the worker over the closure's own copy of raw, because Args holds only
    // a reference.
    Args args(c, raw);
    try {
      if (c == "api") {
        auto method = args.required_string("method");
        if (!method) return reply.reject(method.error().text());
        auto path = args.required_string("path");
        if (!path) return reply.reject(path.error().text());
        auto body_arg = args.optional_value("body");
        if (!body_arg) return reply.reject(body_arg.error().text());
        answer(reply, auth::api(st, *method, *path, *body_arg));
      } else if (c == "boot") {
        answer(reply, update::boot(app, st));
      } else if (c == "install") {
        auto quick = args.optional_bool("quick");
        if (!quick) return reply.reject(quick.error().text());
        answer(reply, install::install_command(app, st, *quick));
      } else if (c == "install_update") {
        answer(reply, update::install_update(app, st));
      } else if (c == "login") {
        answer(reply, auth::login(app, st));
      } else if (c == "logout") {
        answer(reply, auth::logout(st));
      } else if (c == "move_game") {
        answer(reply, move_game(app, st));
      } else if (c == "ping") {
        auto host = args.required_string("host");
        if (!host) return reply.reject(host.error().text());
        answer(reply, auth::ping(*host));
      } else if (c == "play") {
        game::PlayArgs pa;
        auto host = args.optional_string("host");
        if (!host) return reply.reject(host.error().text());
        auto port = args.optional_u16("port");
        if (!port) return reply.reject(port.error().text());
        auto ranked = args.optional_bool("ranked");
        if (!ranked) return reply.reject(ranked.error().text());
        auto opts = args.optional_record<game::Opts>("opts", game::parse_opts);
        if (!opts) return reply.reject(opts.error().text());
        auto join = args.optional_string("join");
        if (!join) return reply.reject(join.error().text());
        pa.host = std::move(*host);
        pa.port = *port;
        pa.ranked = *ranked;
        pa.opts = std::move(*opts);
        pa.join = std::move(*join);
        answer(reply, game::play(app, st, std::move(pa)));
      } else if (c == "resume") {
        answer(reply, auth::resume(st));
      }
    } catch (const std::exception& e) {
      reply.reject(Error::task_panicked(id, e.what()).text());
    } catch (...) {
      reply.reject(Error::task_panicked(id).text());
    }
  };
  pool_.spawn(std::move(body));
}

}  // namespace vdh
