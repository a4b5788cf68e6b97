/*
 * Checks Quote against Go's %q output for escapes, invalid bytes, non-printing and printable
 * non-ASCII text.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Quote, MatchesGoPercentQ) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"abc", R"("abc")"},
      {"a\"b\\", R"("a\"b\\")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x7f", 2), R"("\x00\x7f")"},
      {"\xff", R"("\xff")"},
      {"caff\xc3\xa8", "\"caff\xc3\xa8\""},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace base
