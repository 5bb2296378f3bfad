#pragma once
// Reading a command's page arguments. Every failure comes out as the full text
// "invalid args `{key}` for command `{command}`: {inner}".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/json.hpp"
#include "util/error.hpp"

namespace vdh {

class Args {
 public:
  // raw: the call's arguments; a binary value stands for a bytes payload.
  Args(std::string_view command, const Json& raw) : command_(command), raw_(raw) {}

  Result<std::string> required_string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // Not given counts as false.
  Result<bool> optional_bool(std::string_view key) const;
  Result<std::optional<std::uint16_t>> optional_u16(std::string_view key) const;
  Result<std::optional<Json>> optional_value(std::string_view key) const;

  // A record: parse gives the record or the inner failure text ("missing field `x`").
  template <class T>
  Result<std::optional<T>> optional_record(std::string_view key,
                                           const std::function<std::expected<T, std::string>(const Json&)>& parse) const {
    auto v = lookup(key);
    if (!v) return fail(v.error());
    if (!*v) return std::optional<T>{};
    auto rec = parse(**v);
    if (!rec) return fail(wrap(key, rec.error()));
    return std::optional<T>(std::move(*rec));
  }

  std::string wrap(std::string_view key, std::string_view inner) const;

 private:
  // nullptr when absent or null; failure for a bytes payload.
  Result<const Json*> lookup(std::string_view key) const;
  std::string_view command_;
  const Json& raw_;
};

}  // namespace vdh
