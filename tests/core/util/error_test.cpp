/*
 * Pins the exact texts users see for errors: operating-system errors with their code, task errors,
 * JSON parse errors and type mismatches. It also pins compact JSON output with sorted keys and the
 * UTF-8 helpers for trimming, validation and lossy conversion.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "net/json.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace vdh {
namespace {

TEST(ErrorText, OperatingSystemErrorsCarryTheirCode) {
  // The text is the system's message followed by "(os error N)". The expected numbers match the
  // usual POSIX values of ENOENT and EACCES.
  EXPECT_EQ(Error::io_errno(ENOENT).text(), "No such file or directory (os error 2)");
  EXPECT_EQ(Error::io_errno(EACCES).text(), "Permission denied (os error 13)");
  // An I/O error built from a message keeps only that message, with no code suffix.
  EXPECT_EQ(Error::io_message("stream did not contain valid UTF-8").text(), "stream did not contain valid UTF-8");
}

TEST(ErrorText, TaskTexts) {
  EXPECT_EQ(Error::task_cancelled(7).text(), "task 7 was cancelled");
  EXPECT_EQ(Error::task_panicked(3).text(), "task 3 panicked");
  // The optional message is appended after "with message". Without it the text ends at "panicked".
  EXPECT_EQ(Error::task_panicked(3, "boom").text(), "task 3 panicked with message boom");
}

TEST(JsonText, ParseErrorsNameLineAndColumn) {
  auto r = parse_json("{\n  \"a\": tru\n}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Json);
  EXPECT_TRUE(r.error().text().ends_with(" at line 2 column 10")) << r.error().text();
  EXPECT_EQ(r.error().text().find("[json.exception"), std::string::npos);
}

TEST(JsonText, DescribesMismatchedTypes) {
  struct Case {
    Json value;
    std::string text;
  } cases[] = {
      {Json(5), "invalid type: integer `5`, expected a string"},
      {Json(-5), "invalid type: integer `-5`, expected a string"},
      {Json(true), "invalid type: boolean `true`, expected a string"},
      {Json("x"), "invalid type: string \"x\", expected a string"},
      {Json::array(), "invalid type: sequence, expected a string"},
      {Json::object(), "invalid type: map, expected a string"},
      {Json(8.0), "invalid type: floating point `8.0`, expected a string"},
      {Json(1.5), "invalid type: floating point `1.5`, expected a string"},
  };
  // An integral floating value is still printed with ".0", so 8.0 is not mistaken for the integer
  // 8.
  for (const auto& c : cases) EXPECT_EQ(invalid_type(c.value, "a string"), c.text);
}

TEST(JsonText, ObjectsKeepKeysInByteOrderAndCompact) {
  Json j = {{"b", 1}, {"a", {{"z", 1}, {"B", 2}}}};
  // Keys are ordered by raw bytes at every depth, so the uppercase "B" comes before the lowercase
  // "z". No spaces are written.
  EXPECT_EQ(to_compact(j), R"({"a":{"B":2,"z":1},"b":1})");
}

TEST(Utf8, TrimAndValidate) {
  EXPECT_EQ(trim_unicode_space(" \t/opt/game\r\n  "), "/opt/game");
  // Trimming also removes multibyte Unicode spaces, not only ASCII whitespace.
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x83/x\xC2\xA0"), "/x");  // em space, no-break space
  EXPECT_EQ(trim_unicode_space("   "), "");
  EXPECT_TRUE(is_valid_utf8("h\xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("\xFF/x"));
  // A three-byte encoding of a surrogate code point is invalid UTF-8, even though its bytes look
  // like a normal three-byte sequence.
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
  // Each invalid byte becomes the three-byte replacement character, and the valid text around it
  // is kept.
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace vdh
