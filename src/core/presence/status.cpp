/*
 * Turns the JSON `status` argument into a Status. It accepts null, an object with named keys, or a
 * four-element array, and it produces error texts in a fixed format. Small readers for strings,
 * optional strings, i32 values, pairs, party and buttons each return either a value or the first
 * error text met. from_object and from_array chain these readers and stop at the first failure.
 * deserialize_status_arg picks the reader by the JSON value's kind.
 */
#include "presence/status.hpp"

#include <fmt/format.h>

#include <limits>

namespace vdh::presence {

namespace {

using Failure = std::unexpected<std::string>;

std::string invalid_length(std::size_t n, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", n, expected);
}

std::expected<std::string, std::string> read_string(const Json& v) {
  if (!v.is_string()) return Failure(invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> read_optional_string(const Json& v) {
  // Null becomes an empty optional, and any other non-string value fails through read_string.
  if (v.is_null()) return std::optional<std::string>{};
  auto s = read_string(v);
  if (!s) return Failure(s.error());
  return std::optional<std::string>(std::move(*s));
}

std::expected<std::int32_t, std::string> read_i32(const Json& v) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  // Unsigned values are checked first and only against the upper bound. For example, 3000000000
  // exceeds 2147483647 and fails with "invalid value: integer `3000000000`, expected i32".
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(hi)) return Failure(fmt::format("invalid value: integer `{}`, expected i32", n));
    return static_cast<std::int32_t>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // Signed values are checked at both ends, so -2147483649 fails in the same way.
    if (n < lo || n > hi) return Failure(fmt::format("invalid value: integer `{}`, expected i32", n));
    return static_cast<std::int32_t>(n);
  }
  // Floating-point numbers reach this point and are refused even when whole, as 1.0 is, together
  // with strings, booleans and other non-integers.
  return Failure(invalid_type(v, "i32"));
}

// A two-element array read element by element, as a tuple reader would.
template <class T, class Read>
std::expected<std::pair<T, T>, std::string> read_pair(const Json& v, Read read) {
  if (!v.is_array()) return Failure(invalid_type(v, "a tuple of size 2"));
  std::pair<T, T> out;
  for (std::size_t i = 0; i < 2; ++i) {
    // A short array reports the index where it ran out: [5] gives "invalid length 1, expected a
    // tuple of size 2". A bad element that comes before that point is reported first.
    if (i >= v.size()) return Failure(invalid_length(i, "a tuple of size 2"));
    auto e = read(v[i]);
    if (!e) return Failure(e.error());
    (i == 0 ? out.first : out.second) = std::move(*e);
  }
  // Extra elements are checked only after both elements have been read, so [1, "x", 3] reports the
  // type of "x". [1, 2, 3] gives "invalid length 3, expected fewer elements in array".
  if (v.size() > 2) return Failure(invalid_length(v.size(), "fewer elements in array"));
  return out;
}

std::expected<std::optional<std::pair<std::int32_t, std::int32_t>>, std::string> read_party(const Json& v) {
  if (v.is_null()) return std::optional<std::pair<std::int32_t, std::int32_t>>{};
  auto p = read_pair<std::int32_t>(v, read_i32);
  if (!p) return Failure(p.error());
  return std::optional(*p);
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> read_buttons(const Json& v) {
  // An empty array gives no buttons, and the first malformed button fails the whole list.
  if (!v.is_array()) return Failure(invalid_type(v, "a sequence"));
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : v) {
    auto p = read_pair<std::string>(e, read_string);
    if (!p) return Failure(p.error());
    out.push_back(std::move(*p));
  }
  return out;
}

// Keys come in ascending order, so type errors surface in that order; missing fields
// are reported afterwards in declaration order.
std::expected<Status, std::string> from_object(const Json& obj) {
  Status s;
  bool have_details = false;
  bool have_buttons = false;
  // Unknown keys are ignored. state and party may be absent, which leaves them as empty optionals.
  for (const auto& [key, v] : obj.items()) {
    if (key == "details") {
      auto d = read_string(v);
      if (!d) return Failure(d.error());
      s.details = std::move(*d);
      have_details = true;
    } else if (key == "state") {
      auto st = read_optional_string(v);
      if (!st) return Failure(st.error());
      s.state = std::move(*st);
    } else if (key == "party") {
      auto p = read_party(v);
      if (!p) return Failure(p.error());
      s.party = *p;
    } else if (key == "buttons") {
      auto b = read_buttons(v);
      if (!b) return Failure(b.error());
      s.buttons = std::move(*b);
      have_buttons = true;
    }
  }
  // details is checked before buttons, so an object missing both reports only details.
  if (!have_details) return Failure("missing field `details`");
  if (!have_buttons) return Failure("missing field `buttons`");
  return s;
}

std::expected<Status, std::string> from_array(const Json& arr) {
  constexpr std::string_view kExpected = "struct Status with 4 elements";
  Status s;
  const std::size_t n = arr.size();
  // Each length check comes after the previous element has been read, so ["a", 5] reports 5's type
  // rather than the short length. ["a"] gives "invalid length 1, expected struct Status with 4
  // elements".
  if (n < 1) return Failure(invalid_length(0, kExpected));
  auto d = read_string(arr[0]);
  if (!d) return Failure(d.error());
  s.details = std::move(*d);
  if (n < 2) return Failure(invalid_length(1, kExpected));
  auto st = read_optional_string(arr[1]);
  if (!st) return Failure(st.error());
  s.state = std::move(*st);
  if (n < 3) return Failure(invalid_length(2, kExpected));
  auto p = read_party(arr[2]);
  if (!p) return Failure(p.error());
  s.party = *p;
  if (n < 4) return Failure(invalid_length(3, kExpected));
  auto b = read_buttons(arr[3]);
  if (!b) return Failure(b.error());
  s.buttons = std::move(*b);
  // A fifth element is reported only after all four have been read successfully.
  if (n > 4) return Failure(invalid_length(n, "fewer elements in array"));
  return s;
}

}  // namespace

std::expected<std::optional<Status>, std::string> deserialize_status_arg(const Json& value) {
  if (value.is_null()) return std::optional<Status>{};
  std::expected<Status, std::string> s = Failure("");
  if (value.is_object()) {
    s = from_object(value);
  } else if (value.is_array()) {
    s = from_array(value);
  } else {
    // Numbers, strings and booleans cannot be a Status.
    return Failure(invalid_type(value, "struct Status"));
  }
  if (!s) return Failure(s.error());
  return std::optional<Status>(std::move(*s));
}

}  // namespace vdh::presence
