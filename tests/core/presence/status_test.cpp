/*
 * Tests deserialize_status_arg, which reads a Json argument into a Result holding an optional
 * Status. It accepts an object with details, state, party and buttons, a four-element array in
 * that order, or null for no status. Accepted cases compare whole Status values. Refused cases pin
 * the exact error text, including which field is reported first.
 */
#include "presence/status.hpp"

#include <gtest/gtest.h>

namespace vdh::presence {
namespace {

// The Status is filled positionally: details, state, party as (current, max), and buttons as
// (label, url) pairs.
Status make(std::string details, std::optional<std::string> state = std::nullopt,
            std::optional<std::pair<std::int32_t, std::int32_t>> party = std::nullopt,
            std::vector<std::pair<std::string, std::string>> buttons = {}) {
  return Status{std::move(details), std::move(state), party, std::move(buttons)};
}

TEST(StatusArg, AcceptsTheObjectAndArrayForms) {
  struct Case {
    const char* name;
    const char* json;
    Status want;
  };
  // state and party may be null or absent, but buttons must be present even when empty. Unknown
  // keys are ignored, and party takes the full int32 range.
  const Case cases[] = {
      {"only details and empty buttons", R"({"details":"In the launcher","buttons":[]})", make("In the launcher")},
      {"every field", R"({"details":"In a match","state":"Ranked 1v1","party":[1,2],
                          "buttons":[["Get the launcher","https://a.example/get"],["Watch","https://a.example/w"]]})",
       make("In a match", "Ranked 1v1", std::pair(1, 2),
            {{"Get the launcher", "https://a.example/get"}, {"Watch", "https://a.example/w"}})},
      {"null state and party", R"({"details":"d","state":null,"party":null,"buttons":[]})", make("d")},
      {"other keys ignored", R"({"name":"x","details":"d","buttons":[],"zz":{}})", make("d")},
      {"party at the 32-bit limits", R"({"details":"d","party":[-2147483648,2147483647],"buttons":[]})",
       make("d", std::nullopt, std::pair(INT32_MIN, INT32_MAX))},
      {"array form with nulls", R"(["In the launcher",null,null,[]])", make("In the launcher")},
      {"array form full", R"(["d","s",[3,4],[["l","u"]]])", make("d", "s", std::pair(3, 4), {{"l", "u"}})},
  };
  for (const auto& c : cases) {
    // The first check is that reading succeeded; the second is that a Status, not a clear, came
    // out.
    auto got = deserialize_status_arg(Json::parse(c.json));
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    ASSERT_TRUE(got->has_value()) << c.name;
    EXPECT_EQ(**got, c.want) << c.name;
  }
  // JSON null reads successfully as no Status.
  auto none = deserialize_status_arg(nullptr);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(StatusArg, RefusesMalformedValuesWithTheReadersText) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The party values 2147483648 and -2147483649 lie one step outside int32. Too-short pairs report
  // "a tuple of size 2", while too-long ones report "fewer elements". An object missing both
  // required fields names details. Arrays of length 0 or 3 are too short for the array form, and 5
  // is too long.
  const Case cases[] = {
      {R"({"details":"In a match"})", "missing field `buttons`"},
      {R"({"details":"In a match","state":"s","party":[1,2]})", "missing field `buttons`"},
      {R"({})", "missing field `details`"},
      {R"({"buttons":[]})", "missing field `details`"},
      {R"({"details":null,"buttons":[]})", "invalid type: null, expected a string"},
      {R"({"details":5,"buttons":[]})", "invalid type: integer `5`, expected a string"},
      {R"({"details":"d","state":false,"buttons":[]})", "invalid type: boolean `false`, expected a string"},
      {R"({"details":"d","party":[1,2,3],"buttons":[]})", "invalid length 3, expected fewer elements in array"},
      {R"({"details":"d","party":[1],"buttons":[]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"details":"d","party":[1,2147483648],"buttons":[]})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"details":"d","party":[-2147483649,1],"buttons":[]})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"details":"d","party":"1/4","buttons":[]})", "invalid type: string \"1/4\", expected a tuple of size 2"},
      {R"({"details":"d","party":["1",2],"buttons":[]})", "invalid type: string \"1\", expected i32"},
      {R"({"details":"d","buttons":[["only a label"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"details":"d","buttons":[["l","u","x"]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"details":"d","buttons":[[1,"u"]]})", "invalid type: integer `1`, expected a string"},
      {R"({"details":"d","buttons":{}})", "invalid type: map, expected a sequence"},
      {R"({"details":"d","buttons":null})", "invalid type: null, expected a sequence"},
      // Keys are read in ascending order: `buttons` before `details`.
      {R"({"details":5,"buttons":5})", "invalid type: integer `5`, expected a sequence"},
      {R"([])", "invalid length 0, expected struct Status with 4 elements"},
      {R"(["d",null,null])", "invalid length 3, expected struct Status with 4 elements"},
      {R"(["d",null,null,[],1])", "invalid length 5, expected fewer elements in array"},
      {R"([5,null,null,[]])", "invalid type: integer `5`, expected a string"},
      {R"(["d",null,[1,2,3],[]])", "invalid length 3, expected fewer elements in array"},
      {R"("In a match")", "invalid type: string \"In a match\", expected struct Status"},
      {R"(7)", "invalid type: integer `7`, expected struct Status"},
      {R"(true)", "invalid type: boolean `true`, expected struct Status"},
  };
  // Each case must fail with exactly this text, with no prefix added.
  for (const auto& c : cases) {
    auto got = deserialize_status_arg(Json::parse(c.json));
    ASSERT_FALSE(got) << c.json;
    EXPECT_EQ(got.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace vdh::presence
