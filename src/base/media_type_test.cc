/*
 * Table tests for ParseMediaType: accepted headers with the lower-cased type and the parameters
 * each must yield, and refused headers with the exact error text each must give.
 */
#include "base/media_type.h"

#include <gtest/gtest.h>

namespace base {
namespace {

using Params = std::map<std::string, std::string>;

// Parameter values keep their case while the type and names are lowered; a quoted boundary may
// hold spaces and ";"; a trailing ";" ends the list; and a parameter repeated with the same value
// is kept once.
TEST(MediaType, Parses) {
  struct Case {
    const char* in;
    const char* type;
    Params params;
  } cases[] = {
      {"text/plain", "text/plain", {}},
      {" Text/HTML ; Charset=UTF-8", "text/html", {{"charset", "UTF-8"}}},
      {"multipart/form-data; boundary=\"a b;c\"", "multipart/form-data", {{"boundary", "a b;c"}}},
      {"multipart/form-data; boundary=xyz;", "multipart/form-data", {{"boundary", "xyz"}}},
      {"form-data; name=\"file\"; filename=\"\"", "form-data", {{"name", "file"}, {"filename", ""}}},
      // Backslash escapes only a special character: a Windows path keeps its backslashes.
      {R"(form-data; filename="a\"b\\c")", "form-data", {{"filename", R"(a"b\c)"}}},
      {R"(form-data; filename="C:\dir\x.txt")", "form-data", {{"filename", R"(C:\dir\x.txt)"}}},
      // RFC 2231: an extended value overrides the plain one; pieces are joined in order.
      {"form-data; filename=plain; filename*=UTF-8''caff%C3%A8.txt", "form-data",
       {{"filename", "caff\xc3\xa8.txt"}}},
      {"form-data; filename*0*=utf-8''a%20; filename*1=b; filename*2*=%21", "form-data",
       {{"filename", "a b!"}}},
      {"form-data; name=same; name=same", "form-data", {{"name", "same"}}},
      // A charset that would need converting is not decoded, so the name is left out.
      {"form-data; filename*=iso-8859-1''caf%E8", "form-data", {}},
  };
  for (const auto& c : cases) {
    auto m = ParseMediaType(c.in);
    // ASSERT ends the test at the first header that fails to parse, so type and parameters are
    // never compared on a failed result.
    ASSERT_TRUE(m) << c.in << ": " << m.error().Text();
    EXPECT_EQ(m->type, c.type) << c.in;
    EXPECT_EQ(m->params, c.params) << c.in;
  }
}

// Each error names the first check that fails: "" and a leading ";" have no type token; malformed
// types fail in the type check; and a parameter with no "=", no value, an unclosed or line-broken
// quote, or an empty slot between ";;" is an invalid parameter.
TEST(MediaType, Refuses) {
  struct Case {
    const char* in;
    const char* error;
  } cases[] = {
      {"", "mime: no media type"},
      {"; charset=x", "mime: no media type"},
      {"text/", "mime: expected token after slash"},
      {"text plain", "mime: expected slash after first token"},
      {"text/plain/x", "mime: unexpected content after media subtype"},
      {"text/plain; charset", "mime: invalid media parameter"},
      {"text/plain; charset=", "mime: invalid media parameter"},
      {"text/plain; a=\"unclosed", "mime: invalid media parameter"},
      {"text/plain; a=\"line\r\nbreak\"", "mime: invalid media parameter"},
      {"text/plain;; a=b", "mime: invalid media parameter"},
      {"form-data; name=a; name=b", "mime: duplicate parameter name"},
  };
  for (const auto& c : cases) {
    auto m = ParseMediaType(c.in);
    ASSERT_FALSE(m) << c.in;
    EXPECT_EQ(m.error().Text(), c.error) << c.in;
  }
}

}  // namespace
}  // namespace base
