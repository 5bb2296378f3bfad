/*
 * Checks SemVer::parse, to_string and the comparison operators. Valid text must round-trip
 * exactly, and invalid text must fail with a message naming the part that broke. A fixed list of
 * versions must come out totally ordered, with build metadata as the last tie-breaker. Numbers up
 * to the u64 maximum parse and one more overflows, while pre-release numbers beyond that range
 * still compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "util/semver.hpp"

namespace vdh {
namespace {

// to_string must reproduce the input exactly, so leading zeros in build metadata such as +001 are
// never normalised away.
TEST(SemVer, ParsesAndPrintsValidVersions) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  };
  const Case cases[] = {
      {"0.1.27", 0, 1, 27, {}, {}},
      {"0.0.0", 0, 0, 0, {}, {}},
      {"10.20.30", 10, 20, 30, {}, {}},
      {"1.0.0-rc.1", 1, 0, 0, {"rc", "1"}, {}},
      {"1.0.0-0A.is.legal", 1, 0, 0, {"0A", "is", "legal"}, {}},
      {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
      {"1.0.0+001", 1, 0, 0, {}, {"001"}},  // leading zeros are allowed in build metadata
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = SemVer::parse(c.text);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
    EXPECT_EQ(v->build, c.build);
    EXPECT_EQ(v->to_string(), c.text);
  }
}

// Messages name the component being read. A byte outside ASCII is shown in hex rather than as a
// character.
TEST(SemVer, RefusesInvalidTextWithItsReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  // 1.2.3-+b fails on the empty pre-release before the plus, not on the build part.
  const Case cases[] = {
      {"", "empty string, expected a semantic version"},
      {"1.2", "unexpected end of input while parsing patch version number"},
      {"1", "unexpected end of input while parsing minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"v1.2.3", "unexpected character 'v' while parsing major version number"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"1.2 .3", "unexpected character ' ' after minor version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.02.3", "invalid leading zero in minor version number"},
      {"1.2.03", "invalid leading zero in patch version number"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-rc..1", "empty identifier segment in pre-release identifier"},
      {"1.2.3-rc.01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-rc_1", "unexpected character '_' in pre-release identifier"},
      {"1.2.3-+b", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3+b+c", "unexpected character '+' in build metadata"},
      {"1.2.3+b.", "empty identifier segment in build metadata"},
      {"1.2.3-\xc3\xa9", "unexpected character byte 0xc3 in pre-release identifier"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = SemVer::parse(c.text);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), c.error);
  }
}

// Every version orders strictly before the next one.
TEST(SemVer, OrdersByPrecedenceThenBuildMetadata) {
  // 30 entries, each strictly greater than the one before. No two are equal, because build
  // metadata also takes part in the order.
  const char* ascending[] = {
      "0.0.0",
      "0.1.26",
      "0.1.27-0",
      "0.1.27-2",
      "0.1.27-10",         // numeric identifiers by value, not as text
      "0.1.27-alpha",      // numeric before alphanumeric
      "0.1.27-alpha.1",    // a shorter list first when the rest is equal
      "0.1.27-alpha.beta",
      "0.1.27-beta",
      "0.1.27-beta.2",
      "0.1.27-beta.11",
      "0.1.27-rc.1",
      "0.1.27-rc.1+build",  // build metadata breaks the tie after the pre-release
      "0.1.27",             // the release after its pre-releases
      "0.1.27+0",           // no build metadata before some
      "0.1.27+00",          // equal by value: the shorter text first
      "0.1.27+1",
      "0.1.27+01",
      "0.1.27+2",
      "0.1.27+10",
      "0.1.27+a",
      "0.1.27+a.1",
      "0.1.27+b",
      "0.1.28",
      "0.2.0",
      "0.10.0",
      "1.0.0-alpha",
      "1.0.0",
      "2.0.0",
      "10.0.0",
  };
  std::vector<SemVer> versions;
  for (const char* t : ascending) {
    auto v = SemVer::parse(t);
    ASSERT_TRUE(v) << t;
    versions.push_back(*v);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      SCOPED_TRACE(std::string(ascending[i]) + " vs " + ascending[j]);
      // Checks all 900 ordered pairs. The three-way result must match that of the indices, and
      // equality must hold only where i equals j.
      EXPECT_EQ(versions[i] <=> versions[j], i <=> j);
      EXPECT_EQ(versions[i] == versions[j], i == j);
    }
  }
  // Sorting a shuffled copy restores the table.
  auto shuffled = versions;
  // The fixed seed keeps the shuffle, and so any failure, the same on every run.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  // std::sort relies on operator<, so this also checks operator< against the table's order.
  std::sort(shuffled.begin(), shuffled.end());
  for (std::size_t i = 0; i < versions.size(); ++i) EXPECT_EQ(shuffled[i].to_string(), ascending[i]);
}

// Both identifiers exceed the u64 range. Parsing must still accept them, and the 23-digit one must
// order below the 24-digit one.
TEST(SemVer, ComparesHugeNumericIdentifiersWithoutOverflow) {
  auto a = SemVer::parse("1.0.0-99999999999999999999999");
  auto b = SemVer::parse("1.0.0-100000000000000000000000");
  ASSERT_TRUE(a && b);
  EXPECT_LT(*a, *b);
}

}  // namespace
}  // namespace vdh
