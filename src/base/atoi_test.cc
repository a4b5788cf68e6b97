/*
 * Accepts a plus or minus sign, leading zeros and both 64-bit limits. Rejects empty text, lone or
 * doubled signs, spaces, hex, exponents, a non-ASCII character and a value one past the maximum.
 */
#include "base/atoi.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Atoi, AcceptsWhatGoAccepts) {
  EXPECT_EQ(Atoi("443"), 443);
  EXPECT_EQ(Atoi("+443"), 443);
  EXPECT_EQ(Atoi("-5"), -5);
  EXPECT_EQ(Atoi("0443"), 443);
  EXPECT_EQ(Atoi("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(Atoi("-9223372036854775808"), INT64_MIN);
  for (std::string_view bad : {"", "+", "-", "+-1", "--1", "1 ", " 1", "0x10", "1e3", "١",
                               "9223372036854775808"}) {
    EXPECT_EQ(Atoi(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace base
