#pragma once
// JSON helpers shared by every subsystem. Untyped objects (nlohmann::json) keep their
// keys in ascending byte order; typed records that must keep field order use ordered_json.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace vdh {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Parses text; a syntax error reads "{message} at line {l} column {c}".
Result<Json> parse_json(std::string_view text);

// Reads a whole file and parses it; fails with the file system's or the parser's text.
Result<Json> load_json_file(const std::filesystem::path& file);

// Compact form; invalid UTF-8 in strings is replaced instead of throwing.
std::string to_compact(const Json& value);
std::string to_compact(const OrderedJson& value);

// "integer `5`", "string \"x\"", "boolean `true`", "null", "map", "sequence", ...
std::string describe_json(const Json& value);
// "invalid type: {described}, expected {expected}"
std::string invalid_type(const Json& value, std::string_view expected);

// A member that is a string, or nullopt (absent, null, or another type).
std::optional<std::string> json_string(const Json& object, std::string_view key);

}  // namespace vdh
