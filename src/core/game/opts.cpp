/*
 * Reads the game options from JSON, either an object keyed by field name or an array in field
 * order, into an Opts that starts from its defaults. Both forms go through read_field, which
 * type-checks the named field and ignores keys it does not know, so an object may carry extra
 * keys. A failure is the text of the first bad value, missing field or wrong length.
 */
#include "game/opts.hpp"

#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

namespace vdh::game {

namespace {

using Fail = std::unexpected<std::string>;

// Unsigned and signed JSON integers are checked separately: a value above 4294967295 or below zero
// fails with the number in the text. Floats, strings and any other type fail as an invalid type.
std::expected<std::uint32_t, std::string> read_u32(const Json& v) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > kMax) return Fail(fmt::format("invalid value: integer `{}`, expected u32", n));
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > kMax)
      return Fail(fmt::format("invalid value: integer `{}`, expected u32", n));
    return static_cast<std::uint32_t>(n);
  }
  return Fail(invalid_type(v, "u32"));
}

std::expected<bool, std::string> read_bool(const Json& v) {
  if (!v.is_boolean()) return Fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

// One field by name, for both the object and the array form.
std::expected<void, std::string> read_field(Opts& o, std::string_view key, const Json& v) {
  auto set_u32 = [&](std::uint32_t& field) -> std::expected<void, std::string> {
    auto n = read_u32(v);
    if (!n) return Fail(n.error());
    field = *n;
    return {};
  };
  auto set_bool = [&](bool& field) -> std::expected<void, std::string> {
    auto b = read_bool(v);
    if (!b) return Fail(b.error());
    field = *b;
    return {};
  };
  if (key == "ram") return set_u32(o.ram);
  if (key == "width") return set_u32(o.width);
  if (key == "height") return set_u32(o.height);
  if (key == "fullscreen") return set_bool(o.fullscreen);
  if (key == "tutorial") return set_bool(o.tutorial);
  return {};
}

// The field order of the array form. The first kRequired fields (ram, width, height, fullscreen)
// must be present; tutorial may be left out in both forms.
constexpr std::array<std::string_view, 5> kFields = {"ram", "width", "height", "fullscreen", "tutorial"};
constexpr std::size_t kRequired = 4;

}  // namespace

std::expected<Opts, std::string> parse_opts(const Json& value) {
  Opts o;
  if (value.is_object()) {
    // Type errors come in the order of the keys, missing fields after them.
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (auto r = read_field(o, it.key(), it.value()); !r) return Fail(r.error());
    }
    for (std::size_t i = 0; i < kRequired; ++i) {
      if (!value.contains(kFields[i])) return Fail(fmt::format("missing field `{}`", kFields[i]));
    }
    return o;
  }
  if (value.is_array()) {
    // Elements are read before the length is checked, so a type error comes ahead of a wrong
    // length. For example, [4, "x"] fails on width as u32 rather than on length 2.
    for (std::size_t i = 0; i < value.size() && i < kFields.size(); ++i) {
      if (auto r = read_field(o, kFields[i], value[i]); !r) return Fail(r.error());
    }
    if (value.size() < kRequired)
      return Fail(fmt::format("invalid length {}, expected struct Opts with 5 elements", value.size()));
    if (value.size() > kFields.size())
      return Fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    return o;
  }
  return Fail(invalid_type(value, "struct Opts"));
}

}  // namespace vdh::game
