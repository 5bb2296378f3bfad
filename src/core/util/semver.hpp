#pragma once
// Semantic Versioning 2.0.0: a strict parser and a total order. Pre-releases order by the
// standard's precedence; build metadata, which the standard leaves out of precedence, then
// breaks ties so that the order agrees with equality of the printed text.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vdh {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // dot-separated build metadata identifiers

  // major.minor.patch[-pre][+build]; no blanks, no "v", no leading zeros in numbers.
  static Result<SemVer> parse(std::string_view text);

  std::string to_string() const;

  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

}  // namespace vdh
