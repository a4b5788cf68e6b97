/*
 * Tests pin the JSON layer to Go's exact behavior: how Writer escapes strings, lays out indented
 * and compact output and formats floats, which strings and nesting depths Parse accepts and how it
 * reads bad UTF-8 and lone surrogates, and how Decode matches member names, reports a wrong type
 * and treats null and non-objects. Each table case carries its input in the failure message, so a
 * failure names the input that caused it.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace base::json {
namespace {

TEST(JsonWriter, EscapesLikeGo) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"<a href='x'>&", R"("\u003ca href='x'\u003e\u0026")"},
      {"caff\xc3\xa8", "\"caff\xc3\xa8\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"bad\xff\xc3", R"("bad\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) {
    std::string out;
    AppendQuoted(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

// Indented output puts each member and element on its own line at two spaces per level with ": "
// after a key, while an empty object or array stays "{}" or "[]"; compact output has no spaces,
// and Raw text goes in unchanged.
TEST(JsonWriter, IndentedAndCompactForms) {
  Writer indented(2);
  indented.BeginObject().Member("a", "x").Key("list").BeginArray().Int(1).Bool(false).EndArray();
  indented.Key("empty").BeginObject().EndObject().Key("none").BeginArray().EndArray().EndObject();
  EXPECT_EQ(indented.Text(),
            "{\n  \"a\": \"x\",\n  \"list\": [\n    1,\n    false\n  ],\n  \"empty\": {},\n"
            "  \"none\": []\n}");

  Writer compact;
  compact.BeginObject().Member("n", 1.5).Key("z").Null().Key("r").Raw("[1,2]").EndObject();
  EXPECT_EQ(compact.Text(), R"({"n":1.5,"z":null,"r":[1,2]})");
}

// The cases sit on both sides of the switch to exponent form: 1e20 prints in full while 1e21 does
// not, 0.000001 stays plain while 1e-7 does not, and an exponent has no leading zero.
TEST(JsonWriter, FloatsAsGoWritesThem) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {{0, "0"}, {1, "1"}, {-2.5, "-2.5"}, {123456.789, "123456.789"}, {1e20, "100000000000000000000"},
               {1e21, "1e+21"}, {1e-7, "1e-7"}, {0.000001, "0.000001"}, {1.5e-10, "1.5e-10"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.in), c.want) << c.in;
}

// Each literal is parsed both as an array element and as a member name, so the two paths must
// agree. A lone high surrogate followed by a plain escape yields U+FFFD and keeps the next
// character; one followed by a full pair yields U+FFFD and then the pair's character.
TEST(JsonParse, StringsReadAsGoReadsThem) {
  const std::string kBad = "\xef\xbf\xbd";  // U+FFFD
  struct Case {
    std::string literal, want;
  } cases[] = {
      {R"("\ud800")", kBad},
      {R"("\udc00")", kBad},
      {R"("\ud800\u0041")", kBad + "A"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\ud800\ud83d\ude00")", kBad + "\xf0\x9f\x98\x80"},
      {R"("\udc00\ud800x")", kBad + kBad + "x"},
      {R"("\\ud800")", R"(\ud800)"},  // an escaped backslash, then plain letters
      {"\"caff\xc3\xa8\"", "caff\xc3\xa8"},
      {"\"a\xff" "b\"", "a" + kBad + "b"},
      {"\"\xe2\x80\"", kBad + kBad},
      {"\"\xed\xa0\x80\"", kBad + kBad + kBad},  // an encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    auto v = Parse("[" + c.literal + "]");
    ASSERT_TRUE(v) << v.error().Text();
    EXPECT_EQ(std::string(v->as_array().at(0).as_string()), c.want);
    auto keyed = Parse("{" + c.literal + ":1}");
    ASSERT_TRUE(keyed) << keyed.error().Text();
    EXPECT_TRUE(keyed->as_object().contains(c.want)) << "member names read the same way";
  }
}

TEST(JsonParse, RefusesWhatGoRefuses) {
  for (std::string text : {R"([\ud800])", "[\xff]", R"(["\ud80"])", R"(["\ud800\u00"])"}) {
    EXPECT_FALSE(Parse(text)) << text;
  }
}

// Depth counts the brackets around the innermost 1, so 10000 nested arrays or objects parse and
// 10001 fail.
TEST(JsonParse, NestsAsDeepAsGo) {
  auto nested = [](size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  struct Case {
    size_t depth;
    bool ok;
  } cases[] = {{33, true}, {10000, true}, {10001, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(nested(c.depth, "[", "]")).has_value(), c.ok) << c.depth << " arrays";
    EXPECT_EQ(Parse(nested(c.depth, R"({"a":)", "}")).has_value(), c.ok) << c.depth << " objects";
  }
}

// "ALPHA" reaches alpha only by case folding, "other" has no field and is ignored without error,
// and both "beta" and "Beta" land in beta.
TEST(JsonDecode, LenientMatching) {
  std::string a, b;
  bool flag = false;
  int64_t n = 0;
  Error e = DecodeText(R"({"ALPHA":"1","beta":"2","Beta":"3","flag":true,"n":7,"other":[1]})",
                       {{"alpha", &a}, {"beta", &b}, {"flag", &flag}, {"n", &n}});
  EXPECT_FALSE(e) << e.Text();
  EXPECT_EQ(a, "1");
  EXPECT_EQ(b, "3") << "a later member for the same field wins";
  EXPECT_TRUE(flag);
  EXPECT_EQ(n, 7);
}

// With fields for both spellings, each member goes to its exact match rather than to the first
// field that matches after folding.
TEST(JsonDecode, ExactNameWinsOverFold) {
  std::string lower, upper;
  EXPECT_FALSE(DecodeText(R"({"Key":"U","key":"L"})", {{"key", &lower}, {"Key", &upper}}));
  EXPECT_EQ(lower, "L");
  EXPECT_EQ(upper, "U");
}

// The message uses Go's "cannot unmarshal" wording with the JSON type and the field name; s keeps
// "old" and t is still decoded.
TEST(JsonDecode, WrongTypeReportsButKeepsGoing) {
  std::string s = "old", t;
  Error e = DecodeText(R"({"s":5,"t":"ok"})", {{"s", &s}, {"t", &t}});
  EXPECT_TRUE(e);
  EXPECT_EQ(e.Text(), "json: cannot unmarshal number into field s of type string");
  EXPECT_EQ(s, "old");
  EXPECT_EQ(t, "ok");
}

// A null member and a null document both succeed and leave s as it was; an array, text after the
// object and empty input each fail.
TEST(JsonDecode, NullAndNonObjects) {
  std::string s = "kept";
  EXPECT_FALSE(DecodeText(R"({"s":null})", {{"s", &s}}));
  EXPECT_EQ(s, "kept");
  EXPECT_FALSE(DecodeText("null", {{"s", &s}}));
  EXPECT_TRUE(DecodeText("[]", {{"s", &s}}));
  EXPECT_TRUE(DecodeText(R"({"s":"x"} trailing)", {{"s", &s}}));
  EXPECT_TRUE(DecodeText("", {{"s", &s}}));
}

}  // namespace
}  // namespace base::json
