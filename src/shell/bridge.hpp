#pragma once
// The bridge between the page and the core: the page calls invoke(command, args) and gets a
// promise; a call travels as one JSON message with a number, its answer comes back as a
// script on the window thread. Window-system specifics stay in gtk/.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "app_config.hpp"
#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh::shell {

// Bound to Dispatcher::dispatch in the program; false = no such command.
using CommandHandler = std::function<bool(std::string_view command, const Json& args, Reply reply)>;

inline constexpr std::string_view kMessageHandlerName = "vdh";
inline constexpr std::string_view kWindowOpPrefix = "plugin:window|";
// The bytes of one of the page's own files, base64, for what cannot load it by address.
inline constexpr std::string_view kAssetReadCommand = "plugin:asset|read";

// One call of the page, as read from its message.
struct Call {
  std::uint64_t id = 0;
  std::string command;
  Json args;  // an object, or a binary value for a bytes payload
  std::string token;
};

enum class MessageFault {
  NotJson,        // unanswerable
  NotObject,      // unanswerable
  NoId,           // unanswerable
  NoCommand,
  ArgsNotObject,
  BadBytes,
};

struct MessageError {
  MessageFault fault;
  std::optional<std::uint64_t> id;  // set when the call can be answered
  std::string token;
  std::string text;  // the rejection text
};

std::expected<Call, MessageError> parse_message(std::string_view text);

// Compact JSON with everything outside ASCII escaped, safe to paste into a script.
std::string json_for_script(const Json& value);
std::string answer_script(std::uint64_t id, bool ok, const Json& value);
std::string event_script(std::string_view event, const Json& payload);
// The document-start script that gives the page invoke(), listen() and `settings` (an object).
std::string bridge_script(std::string_view token, const Json& page_settings = Json::object());

class Bridge {
 public:
  // Runs a function on the window thread; at once when called there.
  using Post = std::function<void(std::function<void()>)>;
  // Runs a script in the calling page, on the window thread; dropped when the page is gone.
  using Eval = std::function<void(const std::string& script)>;
  // A granted window operation on the calling page's own window.
  using WindowOpHandler = std::function<Result<void>(std::string_view label, std::string_view op, const Json& args)>;
  // The decompressed bytes of an embedded file by its path; nullopt when there is none.
  using AssetReader = std::function<std::optional<std::string>(std::string_view path)>;

  Bridge(Rights rights, Post post);

  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }
  void set_window_op_handler(WindowOpHandler handler) { window_ops_ = std::move(handler); }
  void set_asset_reader(AssetReader reader) { assets_ = std::move(reader); }
  void set_page_settings(Json settings) { page_settings_ = std::move(settings); }

  const std::string& token() const { return token_; }
  std::string init_script() const { return bridge_script(token_, page_settings_); }

  // Window thread: one message from the page showing `page_uri` in the window `label`.
  void on_message(std::string_view label, std::string_view page_uri, std::string_view text, const Eval& eval);

  // Messages dropped because the sender had no rights (wrong window, origin or token).
  std::uint64_t refused() const { return refused_.load(); }
  // Messages dropped because they could not be answered (not JSON, no number).
  std::uint64_t dropped() const { return dropped_.load(); }

 private:
  void run_window_op(std::string_view label, const Call& call, const Reply& reply);
  void read_asset(const Call& call, const Reply& reply);

  Rights rights_;
  Post post_;
  CommandHandler handler_;
  WindowOpHandler window_ops_;
  AssetReader assets_;
  Json page_settings_ = Json::object();
  std::string token_;
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace vdh::shell
