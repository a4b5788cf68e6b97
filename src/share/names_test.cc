#include "share/names.h"

#include <gtest/gtest.h>

namespace share {
namespace {

TEST(SafeName, CleansNames) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"a/b\\c:d.txt", "c_d.txt"},
      {" .hidden. ", ".hidden"},
      {"", "file"},
      {"...", "file"},
      {"dir/", "file"},
      {"con.txt", "_con.txt"},
      {"COM1", "_COM1"},
      {"lpt9.log", "_lpt9.log"},
      {"COM10", "COM10"},
      {"console.txt", "console.txt"},
      {"a<b>c\"d|e?f*g", "a_b_c_d_e_f_g"},
      {"tab\there\x7f", "tab_here_"},
      // Each run of bytes that is not UTF-8 becomes one replacement character.
      {"bad\xff\xfe.txt", "bad\xef\xbf\xbd.txt"},
      {"caff\xc3\xa8.txt", "caff\xc3\xa8.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeName(c.in), c.want) << c.in;
}

TEST(SafeName, ShortensLongNamesKeepingAShortExtension) {
  std::string stem(296, 'a');
  std::string got = SafeName(stem + ".pdf");
  EXPECT_EQ(got, std::string(196, 'a') + ".pdf");

  // An extension past 16 characters is not kept apart: the name is simply cut.
  std::string longExt = "." + std::string(20, 'x');
  EXPECT_EQ(SafeName(stem + longExt), std::string(200, 'a'));

  // Counted in characters, not bytes; what the cut leaves at the end is trimmed.
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += "\xc3\xa8";
  EXPECT_EQ(SafeName(wide + ".txt"), [] {
    std::string w;
    for (int i = 0; i < 196; ++i) w += "\xc3\xa8";
    return w + ".txt";
  }());
  EXPECT_EQ(SafeName(std::string(195, 'a') + " . " + std::string(100, 'b') + ".pdf"),
            std::string(195, 'a') + ".pdf");
}

TEST(ValidID, TakesSixteenToSixtyFourSafeCharacters) {
  EXPECT_TRUE(ValidID("abcdefghij-_0123"));
  EXPECT_TRUE(ValidID(std::string(64, 'Z')));
  EXPECT_FALSE(ValidID("abcdefghij-_012"));  // 15
  EXPECT_FALSE(ValidID(std::string(65, 'a')));
  EXPECT_FALSE(ValidID("abcdefghij.01234"));
  EXPECT_FALSE(ValidID("../abcdefghij0123"));
}

}  // namespace
}  // namespace share
