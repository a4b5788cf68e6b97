/*
 * One table-driven test of QueryValues; a std::map orders the expected keys, so each expectation
 * lists its keys sorted rather than in query order.
 */
#include "httpd/escape.h"

#include <gtest/gtest.h>

namespace httpd {
namespace {

using Values = std::map<std::string, std::vector<std::string>>;

TEST(QueryValues, ReadsARawQueryAsParseQueryDoes) {
  struct Case {
    const char* raw;
    Values want;
  };
  // In the last case %zz and the cut-off "b%" fail to decode and "semi=1;2" has a semicolon, so
  // only x and y remain.
  const Case cases[] = {
      {"", {}},
      {"q=a&q=b&from=1", {{"from", {"1"}}, {"q", {"a", "b"}}}},
      {"q=a+b%2Bc&na%6De=%C3%A9", {{"name", {"é"}}, {"q", {"a b+c"}}}},
      {"flag&empty=&=v", {{"", {"v"}}, {"empty", {""}}, {"flag", {""}}}},
      {"a=1&&b=2&", {{"a", {"1"}}, {"b", {"2"}}}},
      // Pairs that do not decode are dropped; the rest stay.
      {"bad=%zz&x=1&b%=2&semi=1;2&y=%41", {{"x", {"1"}}, {"y", {"A"}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryValues(c.raw), c.want) << c.raw;
}

}  // namespace
}  // namespace httpd
