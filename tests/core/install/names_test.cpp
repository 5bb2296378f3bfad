/*
 * Checks the predicates that vet names and paths from downloaded documents and archives, each with
 * an accept list and a reject list.
 */
#include "install/names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "util/zip.hpp"

namespace vdh::install {
namespace {

using namespace std::string_literals;

TEST(ModFileName, Rule) {
  for (std::string ok : {"a.jar", "mod-1.2.jar", "ünïcode.jar", "with space.jar", "x.y.jar",
                        "my..mod.jar", "a...jar"}) EXPECT_TRUE(is_mod_file_name(ok)) << ok;
  for (std::string bad : {".jar"s, "x.JAR"s, "x.zip"s, ".hidden.jar"s, "../x.jar"s, "a/b.jar"s, "a\\b.jar"s, "C:x.jar"s,
                          "..jar"s, "...jar"s, "a\nb.jar"s, "a\tb.jar"s, "nul\0x.jar"s, "del\x7f.jar"s, ""s})
    EXPECT_FALSE(is_mod_file_name(bad)) << bad;
}

// Forward slashes only, with each component non-empty and not . or ... No leading slash, drive,
// backslash or control character is allowed, but .b as a component is fine.
TEST(SafeRelativePath, Rule) {
  for (std::string ok : {"a.jar", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "a/b c/d.jar", "a/.b/c.jar"})
    EXPECT_TRUE(is_safe_relative_path(ok)) << ok;
  for (std::string bad : {""s, "/etc/passwd"s, "../x.jar"s, "a/../../x.jar"s, "a/.."s, "a/./b.jar"s, "a//b.jar"s, "a/"s,
                          "C:/x.jar"s, "c:x.jar"s, "a\\b.jar"s, "\\\\server\\share"s, "a/b\0c.jar"s, "a/\nb.jar"s})
    EXPECT_FALSE(is_safe_relative_path(bad)) << bad;
}

// A plain name is one component: no separator, colon, leading dot or control character, while
// spaces and inner dots are fine.
TEST(PlainName, Rule) {
  for (std::string ok : {"1.20.1", "47.4.0", "1.14 Pre-Release 5", "24w14a", "5", "OpenJDK17U-jre_x64_linux.tar.gz"})
    EXPECT_TRUE(is_plain_name(ok)) << ok;
  for (std::string bad : {""s, "."s, ".."s, "../1.20.1"s, "1.20/1"s, "a\\b"s, "C:"s, ".hidden"s, "a\0b"s, "a\rb"s})
    EXPECT_FALSE(is_plain_name(bad)) << bad;
}

TEST(Sha1Hex, ExactlyFortyHexDigits) {
  EXPECT_TRUE(is_sha1_hex("b62ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e3356"));
  EXPECT_TRUE(is_sha1_hex("B62CA8EC10D07E6BF5AC8DAE0C8C1D2E6A1E3356"));
  for (std::string bad : {""s, "b6"s, "b62ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e335"s, "b62ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e33566"s,
                          "../ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e3356"s, "g62ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e3356"s})
    EXPECT_FALSE(is_sha1_hex(bad)) << bad;
}

TEST(JoinRelative, SplitsOnSlashes) {
  EXPECT_EQ(join_relative("/g/libraries", "a/b/c.jar"), std::filesystem::path("/g/libraries/a/b/c.jar"));
}

// .. is refused only as a whole component, so a..b/c passes, as do a trailing slash and a leading
// ./.
TEST(ZipEntryName, StaysInside) {
  for (std::string ok : {"jdk/bin/java", "jdk/", "./jdk/bin/java", "a..b/c"}) EXPECT_TRUE(util::is_contained_entry_name(ok)) << ok;
  for (std::string bad : {""s, "/etc/passwd"s, "../x"s, "jdk/../../x"s, "jdk/.."s, "C:/x"s, "jdk\\..\\x"s, "a\nb"s})
    EXPECT_FALSE(util::is_contained_entry_name(bad)) << bad;
}

}  // namespace
}  // namespace vdh::install
