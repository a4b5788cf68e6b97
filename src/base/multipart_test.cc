/*
 * Tests the multipart reader on well-formed and malformed bodies, and tests the writer by reading
 * back what it writes. The helper walk drains a Reader into Seen records (form name, file name,
 * bytes), so each case compares a whole body at once. The malformed cases call Next once more
 * after the error to check that it stays. The writer tests parse their forms with each writer's
 * own random boundary.
 */
#include "base/multipart.h"

#include <gtest/gtest.h>

namespace base::multipart {
namespace {

using namespace std::string_literals;

// The three things a part is judged by here; the defaulted == lets EXPECT_EQ compare whole vectors
// of them.
struct Seen {
  std::string name;
  std::string fileName;
  std::string body;
  bool operator==(const Seen&) const = default;
};

// Lets gtest print a failing Seen; the body goes through PrintToString so that NUL, CR and LF show
// escaped and not raw.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.name << ", " << s.fileName << ", " << testing::PrintToString(s.body) << "}";
}

// Every part of body, or the error that ends the walk.
Result<std::vector<Seen>> walk(std::string_view body, const std::string& boundary = "B") {
  Reader r(body, boundary);
  std::vector<Seen> out;
  for (;;) {
    // Each call gives either an error, an empty optional at the closing boundary, or the next
    // part.
    auto p = r.Next();
    // The first error ends the walk and replaces any parts already read, so a case cannot pass on
    // a partial list.
    if (!p) return Fail(p.error());
    if (!*p) return out;
    // The body is copied into a std::string because Part holds only a view into the body passed
    // in.
    out.push_back({(*p)->FormName(), (*p)->FileName(), std::string((*p)->body)});
  }
}

TEST(MultipartReader, ReadsWellFormedBodies) {
  // Bodies that hold a NUL are built with the s suffix, since a plain literal turned into
  // std::string would stop at the NUL.
  struct Case {
    const char* what;
    std::string body;
    std::vector<Seen> parts;
  } cases[] = {
      {"preamble, transport padding and epilogue are skipped",
       "preamble\r\n--B \t\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\none\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"b\"; filename=\"b.txt\"\r\n\r\ntwo\r\n--B-- \r\n"
       "epilogue\r\n--B\r\nnot a part",
       {{"a", "", "one"}, {"b", "b.txt", "two"}}},
      {"bytes keep line breaks, NUL and text that only begins like a boundary",
       "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n"
       "\r\nx\0y\r\n--Bob\r\n-\n--B\r\n\r\n--B--"s,
       {{"a", "", "\r\nx\0y\r\n--Bob\r\n-\n--B\r\n"s}}},
      {"no transfer decoding",
       "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=x\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\naGk=\r\n--B--\r\n",
       {{"f", "x", "aGk="}}},
      {"a part without headers, and one without headers or bytes",
       "--B\r\n\r\nraw\r\n--B\r\n\r\n--B--", {{"", "", "raw"}, {"", "", ""}}},
      {"a folded header line", "--B\r\nContent-Disposition: form-data;\r\n\tname=\"folded\"\r\n\r\nv\r\n--B--",
       {{"folded", "", "v"}}},
      {"a disposition other than form-data has no form name",
       "--B\r\nContent-Disposition: attachment; name=\"a\"; filename=\"f\"\r\n\r\nv\r\n--B--",
       {{"", "f", "v"}}},
      {"an empty form", "--B--\r\n", {}},
      {"a line that only begins like a boundary is preamble", "--Bx\r\n--B \r\n\r\nv\r\n--B--",
       {{"", "", "v"}}},
  };
  // A case fails on the first error, with its description and the error text, before its parts are
  // compared.
  for (const auto& c : cases) {
    auto parts = walk(c.body);
    ASSERT_TRUE(parts) << c.what << ": " << parts.error().Text();
    EXPECT_EQ(*parts, c.parts) << c.what;
  }
}

// partsFirst counts the parts that must read fine before the failure; for example,
// "--B\r\n\r\nv\r\n--B x..." gives part "v" and then fails on the boundary line "--B x".
TEST(MultipartReader, RefusesMalformedBodies) {
  struct Case {
    const char* what;
    std::string body;
    size_t partsFirst;  // parts read before the error
    const char* error;
  } cases[] = {
      {"no boundary at all", "hello", 0, "multipart: no boundary line opens the body"},
      {"an empty body", "", 0, "multipart: no boundary line opens the body"},
      {"bare line feeds", "--B\n\nx\n--B--\n", 0, "multipart: no boundary line opens the body"},
      {"cut before the closing boundary", "--B\r\n\r\nvalue", 0,
       "multipart: the body ends before its closing boundary"},
      {"cut inside the closing boundary", "--B\r\n\r\nvalue\r\n--B", 0,
       "multipart: the body ends before its closing boundary"},
      {"headers without their blank line", "--B\r\nA: b\r\n--B--", 0,
       "multipart: the headers of a part do not end"},
      {"a header line without a colon", "--B\r\nno colon\r\n\r\nv\r\n--B--", 0,
       R"(multipart: malformed header line "no colon")"},
      {"a header name with a space", "--B\r\nBad Name: v\r\n\r\nv\r\n--B--", 0,
       R"(multipart: malformed header line "Bad Name: v")"},
      {"a folded line first", "--B\r\n folded\r\n\r\nv\r\n--B--", 0,
       R"(multipart: malformed header line " folded")"},
      {"a boundary line with text after its padding", "--B\r\n\r\nv\r\n--B x\r\n\r\nw\r\n--B--", 1,
       "multipart: malformed boundary line"},
      {"a closing boundary with text after it", "--B\r\n\r\nv\r\n--B--x", 1,
       "multipart: malformed closing boundary line"},
  };
  for (const auto& c : cases) {
    Reader r(c.body, "B");
    for (size_t i = 0; i < c.partsFirst; ++i) {
      auto p = r.Next();
      // Every part before the failing one must be a real part, not the end of the body.
      ASSERT_TRUE(p && *p) << c.what;
    }
    auto p = r.Next();
    ASSERT_FALSE(p) << c.what;
    EXPECT_EQ(p.error().Text(), c.error) << c.what;
    // A second Next after the failure must give the very same error text.
    auto again = r.Next();
    ASSERT_FALSE(again) << c.what << ": the error stays";
    EXPECT_EQ(again.error().Text(), c.error) << c.what;
  }
}

TEST(MultipartReader, KeepsHeadersInOrder) {
  // The header names keep the case they were sent in, and the value "  1 " is trimmed to "1".
  Reader r("--B\r\ncontent-type: Text/Plain\r\nX-A:  1 \r\nX-A: 2\r\n\r\nv\r\n--B--", "B");
  auto p = r.Next();
  ASSERT_TRUE(p && *p);
  ASSERT_EQ((*p)->headers.size(), 3u);
  EXPECT_EQ((*p)->headers[0].name, "content-type");
  EXPECT_EQ((*p)->Get("Content-Type"), "Text/Plain");
  // Two X-A headers are sent; Get gives the first, "1", and a name with no header gives empty.
  EXPECT_EQ((*p)->Get("x-a"), "1");
  EXPECT_EQ((*p)->Get("X-Missing"), "");
}

// Checks the exact bytes of a form and then reads it back with the reader.
TEST(MultipartWriter, WritesWhatTheReaderReadsBack) {
  auto w = Writer::New();
  ASSERT_TRUE(w) << w.error().Text();
  std::string b = w->Boundary();
  EXPECT_EQ(b.size(), 60u);
  EXPECT_EQ(b.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(w->ContentType(), "multipart/form-data; boundary=" + b);

  w->AddField("action", "draft");
  // The file name holds a quote, a backslash and CR LF, the content type holds CR LF, and the
  // bytes hold CR LF and a NUL.
  w->AddFile("file", "a\"b\\c\r\nd.txt", "text/plain\r\nX-Injected: 1", "\r\n\0"s);
  std::string body = std::move(*w).Finish();
  // Expected: in the filename the quote becomes \" and the backslash \\, the CR LF is dropped, the
  // content type loses its CR LF, and the bytes stay untouched.
  EXPECT_EQ(body, "--" + b + "\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\ndraft\r\n--" + b +
                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\\\"b\\\\cd.txt\"\r\n"
                      "Content-Type: text/plainX-Injected: 1\r\n\r\n" + "\r\n\0"s + "\r\n--" +
                      b + "--\r\n");

  // Reading back undoes the escaping, giving a"b\cd.txt, but the dropped CR LF does not come back.
  auto parts = walk(body, b);
  ASSERT_TRUE(parts) << parts.error().Text();
  EXPECT_EQ(*parts, (std::vector<Seen>{{"action", "", "draft"},
                                       {"file", "a\"b\\cd.txt", "\r\n\0"s}}));
}

// Two fresh writers must draw different boundaries.
TEST(MultipartWriter, EachFormHasItsOwnBoundary) {
  auto a = Writer::New();
  auto b = Writer::New();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->Boundary(), b->Boundary());
  std::string aBoundary = a->Boundary();
  std::string empty = std::move(*a).Finish();
  // A form with no fields is just its closing boundary line.
  EXPECT_EQ(empty, "--" + aBoundary + "--\r\n");
  auto parts = walk(empty, aBoundary);
  ASSERT_TRUE(parts);
  EXPECT_TRUE(parts->empty());
  // Parsing with the other writer's boundary finds no opening boundary line, so it fails.
  EXPECT_FALSE(walk(empty, b->Boundary())) << "another form's boundary does not open this one";
}

TEST(MultipartFormBoundary, TakesOnlyFormData) {
  // The type is matched in any letter case and the quoted boundary is unquoted; an empty boundary,
  // a missing one and other types are refused.
  EXPECT_EQ(FormBoundary("Multipart/Form-Data; boundary=\"x y\"").value_or(""), "x y");
  for (const char* refused : {"", "multipart/mixed; boundary=x", "multipart/form-data",
                              "multipart/form-data; boundary=\"\"", "text/plain; boundary=x"}) {
    EXPECT_FALSE(FormBoundary(refused)) << refused;
  }
}

}  // namespace
}  // namespace base::multipart
