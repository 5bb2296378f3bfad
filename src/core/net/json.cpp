/*
 * Wraps nlohmann's parser and dumper in the project's Result and Error types. parse_json turns
 * parser exceptions into messages that keep only the text after the library prefix and adds a line
 * and column. load_json_file reads a whole file into memory before handing it to parse_json.
 * describe_json and invalid_type build messages that name the kind of JSON value met.
 */
#include "net/json.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace vdh {

namespace {

// nlohmann's what() is "[json.exception.parse_error.101] parse error at line 1, column 2: msg".
std::string strip_prefix(std::string_view what) {
  // Keeps what follows the first ": "; text without one is returned unchanged, prefix and all.
  if (auto colon = what.find(": "); colon != std::string_view::npos) return std::string(what.substr(colon + 2));
  return std::string(what);
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // Locate the failing byte as line and column (1-based) for the message.
    std::size_t line = 1, column = 0;
    // e.byte counts the character that failed (1-based); report the position before it.
    std::size_t upto = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    for (std::size_t i = 0; i < upto; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return fail(Error::json(fmt::format("{} at line {} column {}", strip_prefix(e.what()), line, column)));
  } catch (const Json::exception& e) {
    return fail(Error::json(strip_prefix(e.what())));
  }
}

Result<Json> load_json_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // ifstream does not promise to set errno, so a zero falls back to ENOENT here and to EIO after a
  // bad read.
  if (!in) return fail(Error::io_errno(errno ? errno : ENOENT));
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return fail(Error::io_errno(errno ? errno : EIO));
  return parse_json(buf.view());
}

// Indent -1 gives one line, and false keeps non-ASCII text as UTF-8 instead of escaping it.
std::string to_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string to_compact(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: {
      // Whole numbers keep their ".0", so they read as the float they were sent as.
      std::string text = fmt::format("{}", v.get<double>());
      // 5.0 prints as "5" and becomes "5.0"; "1e+20", "nan" and "inf" already hold one of these
      // characters and stay as they are.
      if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
      return fmt::format("floating point `{}`", text);
    }
    case Json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "discarded value";
  }
  return "value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(value), expected);
}

std::optional<std::string> json_string(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace vdh
