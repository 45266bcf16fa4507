// The JSON reader that the desktop's tools read controls' states with: what it accepts,
// what it refuses, and text escapes as UTF-8.
#include <gtest/gtest.h>

#include "zel/json.h"

namespace {

using zel::json::Parse;
using zel::json::Value;

TEST(Json, ReadsNestedValues) {
  auto v = Parse(R"( {"a": [1, -2.5e1, true, false, null], "b": {"c": "x\"\\\/\n\u00e9\ud83d\ude00"}, "d": []} )");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"][0].Int(), 1);
  EXPECT_EQ((*v)["a"][1].number, -25);
  EXPECT_TRUE((*v)["a"][2].boolean);
  EXPECT_EQ((*v)["a"][3].kind, Value::kBool);
  EXPECT_FALSE((*v)["a"][3].boolean);
  EXPECT_TRUE((*v)["a"][4].IsNull());
  EXPECT_EQ((*v)["b"]["c"].text, "x\"\\/\n\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ((*v)["d"].kind, Value::kArray);
  // What is not there reads as null, and a number that is not one gives the fallback.
  EXPECT_TRUE((*v)["missing"]["deeper"][3].IsNull());
  EXPECT_EQ((*v)["b"].Int(-1), -1);
  // A lone surrogate becomes U+FFFD.
  EXPECT_EQ(Parse(R"("\ud800x")")->text, "\xef\xbf\xbdx");
}

TEST(Json, RefusesWhatIsNotWellFormed) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "[1] 2", "tru", "\"\\x\"", "\"a\nb\"", "01x",
                           "-", "1.", "\"\\u12\"", "{1:2}", "[\"unterminated]"}) {
    EXPECT_FALSE(Parse(text)) << text;
  }
  std::string deep(64, '['), deeper(66, '[');
  EXPECT_TRUE(Parse(deep + std::string(64, ']')));
  EXPECT_FALSE(Parse(deeper + std::string(66, ']')));
}

}  // namespace
