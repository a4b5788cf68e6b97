#include "base/utf8.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(UTF8, DecodesAndRefuses) {
  struct Case {
    std::string in;
    uint32_t value;
    size_t size;  // 0: invalid
  } cases[] = {
      {"a", 'a', 1},
      {"\xc3\xa8", 0xe8, 2},
      {"\xe2\x82\xac", 0x20ac, 3},
      {"\xf0\x9f\x98\x80", 0x1f600, 4},
      {"\xc0\xaf", 0, 0},          // overlong
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xe2\x82", 0, 0},          // cut short
      {"\x80", 0, 0},              // a lone continuation byte
  };
  for (const auto& c : cases) {
    auto r = DecodeRune(c.in, 0);
    EXPECT_EQ(r ? r->size : 0, c.size) << c.in;
    if (r) {
      EXPECT_EQ(r->value, c.value) << c.in;
    }
    EXPECT_EQ(ValidUTF8(c.in), c.size != 0) << c.in;
  }
}

}  // namespace
}  // namespace base
