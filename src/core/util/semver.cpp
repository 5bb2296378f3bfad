/*
 * Parses, prints and orders semantic versions. Parser walks the text once with the index i_: three
 * dot-separated numbers, then optional '-' pre-release identifiers and '+' build identifiers, each
 * error naming the part being parsed. operator<=> compares the numbers, then the pre-release
 * lists, then the build lists, using compare_list and compare_identifier for the
 * identifier-by-identifier work.
 */
#include "util/semver.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace vdh {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Printable ASCII is quoted, and any other byte is shown in hex; a tab reads "byte 0x09".
std::string show(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return fmt::format("'{}'", c);
  return fmt::format("byte 0x{:02x}", u);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Empty text is caught first so that the error reads "empty string" rather than an end of input
  // in the major number.
  Result<SemVer> run() {
    if (s_.empty()) return fail(Error::fixed("empty string, expected a semantic version"));
    SemVer v;
    auto major = number("major version number");
    if (!major) return fail(major.error());
    if (auto d = dot("major version number", "minor version number"); !d) return fail(d.error());
    auto minor = number("minor version number");
    if (!minor) return fail(minor.error());
    if (auto d = dot("minor version number", "patch version number"); !d) return fail(d.error());
    auto patch = number("patch version number");
    if (!patch) return fail(patch.error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (at_end()) return v;
    if (s_[i_] == '-') {
      ++i_;
      auto pre = identifiers("pre-release identifier", true);
      if (!pre) return fail(pre.error());
      v.pre = std::move(*pre);
      if (at_end()) return v;
    }
    if (s_[i_] == '+') {
      ++i_;
      auto build = identifiers("build metadata", false);
      if (!build) return fail(build.error());
      v.build = std::move(*build);
      if (at_end()) return v;
    }
    // Identifier lists run to the end or fail themselves, so only the patch number gets here.
    return fail(Error::fixed(fmt::format("unexpected character {} after patch version number", show(s_[i_]))));
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }

  Result<std::uint64_t> number(const char* what) {
    if (at_end()) return fail(Error::fixed(fmt::format("unexpected end of input while parsing {}", what)));
    if (!is_digit(s_[i_]))
      return fail(Error::fixed(fmt::format("unexpected character {} while parsing {}", show(s_[i_]), what)));
    std::size_t start = i_;
    std::uint64_t value = 0;
    while (!at_end() && is_digit(s_[i_])) {
      auto digit = static_cast<std::uint64_t>(s_[i_] - '0');
      // This refuses any digit that would push value past the u64 maximum, so
      // "18446744073709551616" fails on its last digit.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        return fail(Error::fixed(fmt::format("value of {} exceeds u64::MAX", what)));
      value = value * 10 + digit;
      ++i_;
    }
    // The check runs after the loop, so "0" passes and "01" fails, and an overflowing number
    // reports the overflow first.
    if (s_[start] == '0' && i_ - start > 1) return fail(Error::fixed(fmt::format("invalid leading zero in {}", what)));
    return value;
  }

  Result<void> dot(const char* after, const char* next) {
    if (at_end()) return fail(Error::fixed(fmt::format("unexpected end of input while parsing {}", next)));
    if (s_[i_] != '.')
      return fail(Error::fixed(fmt::format("unexpected character {} after {}", show(s_[i_]), after)));
    ++i_;
    return {};
  }

  // Identifiers up to the end, or up to '+' for a pre-release.
  Result<std::vector<std::string>> identifiers(const char* what, bool pre) {
    std::vector<std::string> out;
    for (;;) {
      std::size_t start = i_;
      while (!at_end() && is_ident_char(s_[i_])) ++i_;
      std::string_view ident = s_.substr(start, i_ - start);
      if (ident.empty()) {
        // "1.0.0-", "1.0.0-a..b" and "1.0.0-+x" fail as empty segments. "1.0.0-_" fails as an
        // unexpected character.
        if (at_end() || s_[i_] == '.' || (pre && s_[i_] == '+'))
          return fail(Error::fixed(fmt::format("empty identifier segment in {}", what)));
        return fail(Error::fixed(fmt::format("unexpected character {} in {}", show(s_[i_]), what)));
      }
      // Only pre-release numeric identifiers refuse a leading zero: "1.0.0-01" fails, while
      // "1.0.0-0a" and "1.0.0+001" pass.
      if (pre && ident.size() > 1 && ident[0] == '0' && all_digits(ident))
        return fail(Error::fixed(fmt::format("invalid leading zero in {}", what)));
      out.emplace_back(ident);
      if (at_end()) return out;
      if (s_[i_] == '.') {
        ++i_;
        continue;
      }
      // The '+' is left at i_ so that run can start the build metadata there.
      if (pre && s_[i_] == '+') return out;
      return fail(Error::fixed(fmt::format("unexpected character {} in {}", show(s_[i_]), what)));
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// Numeric identifiers compare by value (leading zeros ignored, then the shorter text first so
// that "0" < "00"), before any alphanumeric one; alphanumeric ones as ASCII text.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Leading zeros are stripped, then the shorter digit string orders first. "007" against "10"
    // compares "7" with "10" and is less. "0" against "00" strips both to "" and falls back to
    // their raw lengths.
    auto av = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    auto bv = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (auto c = av.size() <=> bv.size(); c != 0) return c;
    if (auto c = av <=> bv; c != 0) return c;
    return a.size() <=> b.size();
  }
  if (an) return std::strong_ordering::less;
  if (bn) return std::strong_ordering::greater;
  return a <=> b;
}

std::strong_ordering compare_list(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  // When all shared identifiers are equal, the longer list orders after: "alpha" orders before
  // "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) { return Parser(text).run(); }

// The text is rebuilt from the parsed parts. Numbers print without leading zeros, and identifiers
// print exactly as parsed.
std::string SemVer::to_string() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) out += "-" + fmt::format("{}", fmt::join(pre, "."));
  if (!build.empty()) out += "+" + fmt::format("{}", fmt::join(build, "."));
  return out;
}

// 1.0.0-alpha orders before 1.0.0, which orders before 1.0.0+b. Build metadata takes part in the
// order, so 1.0.0+a orders before 1.0.0+b.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release orders before the release of the same numbers.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_list(a.pre, b.pre); c != 0) return c;
  // No build metadata orders before some.
  if (a.build.empty() != b.build.empty())
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_list(a.build, b.build);
}

}  // namespace vdh
