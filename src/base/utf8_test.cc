/*
 * Checks DecodeRune and ValidUTF8 against a table of valid and invalid sequences. Also checks that
 * AppendRune's output decodes back to the same code point, using every byte it wrote.
 */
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
    // An invalid input must give no rune, and a table size of 0 stands for that.
    EXPECT_EQ(r ? r->size : 0, c.size) << c.in;
    if (r) {
      EXPECT_EQ(r->value, c.value) << c.in;
    }
    // Each input holds one sequence, so ValidUTF8 must agree with DecodeRune.
    EXPECT_EQ(ValidUTF8(c.in), c.size != 0) << c.in;
  }
}

TEST(UTF8, AppendRuneWritesEachLengthAsDecodeReadsIt) {
  // The values sit on both sides of each length boundary, 0x7F/0x80, 0x7FF/0x800 and
  // 0xFFFF/0x10000, and at the top, U+10FFFF.
  for (uint32_t c : {0x41u, 0x7Fu, 0x80u, 0xE9u, 0x7FFu, 0x800u, 0x20ACu, 0xFFFDu, 0xFFFFu,
                     0x10000u, 0x1F600u, 0x10FFFFu}) {
    std::string s;
    AppendRune(s, c);
    auto r = DecodeRune(s, 0);
    ASSERT_TRUE(r) << c;
    EXPECT_EQ(r->value, c);
    EXPECT_EQ(r->size, s.size()) << c;
  }
}

}  // namespace
}  // namespace base
