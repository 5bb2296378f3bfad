/*
 * Tests parse_opts, which reads the launcher Opts from JSON. The input may be an object with named
 * fields or an array in field order, where tutorial is optional in both. Each failure comes back
 * as a fixed text naming the first problem found: a wrong type, a number out of u32 range, a
 * missing field, or an array of the wrong length. The last test shows Args::optional_record
 * wrapping such a text with the key and the command name, and treating a null value as absent.
 */
#include "game/opts.hpp"

#include <gtest/gtest.h>

#include "app/args.hpp"

namespace vdh::game {
namespace {

TEST(ParseOpts, ReadsObjectAndArrayForms) {
  struct Case {
    const char* json;
    std::uint32_t ram, width, height;
    bool fullscreen, tutorial;
  };
  // Unknown keys such as "extra" are ignored, and an absent tutorial reads as false. The largest
  // u32 is accepted, as are arrays of 4 or 5 elements.
  const Case cases[] = {
      {R"({"ram":8,"width":1920,"height":1080,"fullscreen":true})", 8, 1920, 1080, true, false},
      {R"({"ram":0,"width":0,"height":0,"fullscreen":false,"tutorial":true})", 0, 0, 0, false, true},
      {R"({"ram":4294967295,"width":1,"height":2,"fullscreen":false,"extra":"x"})", 4294967295u, 1, 2, false, false},
      {R"([6,800,600,true])", 6, 800, 600, true, false},
      {R"([6,800,600,false,true])", 6, 800, 600, false, true},
  };
  for (const auto& c : cases) {
    auto o = parse_opts(Json::parse(c.json));
    ASSERT_TRUE(o) << c.json << ": " << o.error();
    EXPECT_EQ(o->ram, c.ram) << c.json;
    EXPECT_EQ(o->width, c.width) << c.json;
    EXPECT_EQ(o->height, c.height) << c.json;
    EXPECT_EQ(o->fullscreen, c.fullscreen) << c.json;
    EXPECT_EQ(o->tutorial, c.tutorial) << c.json;
    EXPECT_FALSE(o->join) << c.json;
  }
}

TEST(ParseOpts, JoinFromThePageIsIgnored) {
  // A join code in the page's options is never read, so join stays empty.
  auto o = parse_opts(Json::parse(R"({"ram":4,"width":0,"height":0,"fullscreen":false,"join":"ABCDEFGH"})"));
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->join);
}

TEST(ParseOpts, FailureTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Arrays of 3 or 0 elements report "5 elements" even though 4 are accepted, while a sixth
  // element is refused. A JSON string, number or boolean in place of the whole record is refused
  // with its own text.
  const Case cases[] = {
      {R"({"ram":8,"width":1920,"height":1080})", "missing field `fullscreen`"},
      {R"({})", "missing field `ram`"},
      {R"({"ram":8,"fullscreen":true})", "missing field `width`"},
      {R"({"ram":8,"width":1,"fullscreen":true})", "missing field `height`"},
      {R"({"ram":-1,"width":0,"height":0,"fullscreen":false})", "invalid value: integer `-1`, expected u32"},
      {R"({"ram":4294967296,"width":0,"height":0,"fullscreen":false})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"ram":"8","width":0,"height":0,"fullscreen":false})", "invalid type: string \"8\", expected u32"},
      {R"({"ram":1.5,"width":0,"height":0,"fullscreen":false})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"ram":4,"width":0,"height":0,"fullscreen":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"ram":4,"width":0,"height":0,"fullscreen":false,"tutorial":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      // A type error is reported before a missing field.
      {R"({"width":"wide"})", "invalid type: string \"wide\", expected u32"},
      {R"([4,0,0])", "invalid length 3, expected struct Opts with 5 elements"},
      {R"([])", "invalid length 0, expected struct Opts with 5 elements"},
      {R"([4,0,0,false,false,1])", "invalid length 6, expected fewer elements in array"},
      {R"([4,0,"0",false])", "invalid type: string \"0\", expected u32"},
      {R"("fast")", "invalid type: string \"fast\", expected struct Opts"},
      {R"(7)", "invalid type: integer `7`, expected struct Opts"},
      {R"(true)", "invalid type: boolean `true`, expected struct Opts"},
  };
  for (const auto& c : cases) {
    auto o = parse_opts(Json::parse(c.json));
    ASSERT_FALSE(o) << c.json;
    EXPECT_EQ(o.error(), c.error) << c.json;
  }
}

TEST(ParseOpts, ArgumentTextNamesTheOptsKey) {
  Json raw = Json::parse(R"({"opts":{"ram":8,"width":1920,"height":1080}})");
  Args args("play", raw);
  // The value under "opts" goes through parse_opts, and a failure is prefixed with the key and the
  // command name.
  auto r = args.optional_record<Opts>("opts", parse_opts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid args `opts` for command `play`: missing field `fullscreen`");
  Json none = Json::parse(R"({"opts":null})");
  // A null value counts as absent: success holding an empty optional.
  auto absent = Args("play", none).optional_record<Opts>("opts", parse_opts);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

}  // namespace
}  // namespace vdh::game
