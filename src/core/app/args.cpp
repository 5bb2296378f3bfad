/*
 * Reads typed values out of a command's JSON arguments. Every reader goes through lookup, which
 * tells an absent or null key apart from a present one and refuses a binary (bytes) payload
 * outright. Every failure text passes through wrap, so it names the key and the command. An absent
 * key gives an empty optional, or false for a boolean; only required_string turns absence into a
 * failure.
 */
#include "app/args.hpp"

#include <fmt/format.h>

namespace vdh {

std::string Args::wrap(std::string_view key, std::string_view inner) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, inner);
}

Result<const Json*> Args::lookup(std::string_view key) const {
  if (raw_.is_binary()) {
    return fail(wrap(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                      command_, key)));
  }
  // A raw value that is not an object, such as an array, counts as every key being absent rather
  // than as an error.
  if (!raw_.is_object()) return static_cast<const Json*>(nullptr);
  auto it = raw_.find(key);
  // An explicit null is treated exactly like a missing key.
  if (it == raw_.end() || it->is_null()) return static_cast<const Json*>(nullptr);
  return &*it;
}

Result<std::string> Args::required_string(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  // The lookup succeeded but gave a null pointer, which means the key is absent.
  if (!*v) return fail(wrap(key, fmt::format("command {} missing required key {}", command_, key)));
  if (!(*v)->is_string()) return fail(wrap(key, invalid_type(**v, "a string")));
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (!*v) return std::optional<std::string>{};
  if (!(*v)->is_string()) return fail(wrap(key, invalid_type(**v, "a string")));
  return std::optional<std::string>((*v)->get<std::string>());
}

Result<bool> Args::optional_bool(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (!*v) return false;
  if (!(*v)->is_boolean()) return fail(wrap(key, invalid_type(**v, "a boolean")));
  return (*v)->get<bool>();
}

Result<std::optional<std::uint16_t>> Args::optional_u16(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (!*v) return std::optional<std::uint16_t>{};
  const Json& j = **v;
  // Unsigned values only need the upper bound: 65535 passes and 70000 fails.
  if (j.is_number_unsigned()) {
    auto n = j.get<std::uint64_t>();
    if (n > 65535) return fail(wrap(key, fmt::format("invalid value: integer `{}`, expected u16", n)));
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(n));
  }
  // Values stored as signed, such as -1, land here, and the range check rejects the negative ones.
  if (j.is_number_integer()) {
    auto n = j.get<std::int64_t>();
    if (n < 0 || n > 65535) return fail(wrap(key, fmt::format("invalid value: integer `{}`, expected u16", n)));
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(n));
  }
  // Any other value, such as a string or a fractional number, fails with the type message.
  return fail(wrap(key, invalid_type(j, "u16")));
}

Result<std::optional<Json>> Args::optional_value(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (!*v) return std::optional<Json>{};
  // Returns a copy of the value, so it stays valid after raw is gone.
  return std::optional<Json>(**v);
}

}  // namespace vdh
