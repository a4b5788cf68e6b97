/*
 * Tests MediaType's normal form and the extension lookups of typeInTable and TypeOf.
 */
#include "share/media.h"

#include <gtest/gtest.h>

namespace share {
namespace {

TEST(MediaType, GivesTheNormalForm) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Text/Plain; Charset=UTF-8", "text/plain; charset=UTF-8"},
      {"  image/PNG  ", "image/png"},
      {"text/plain; b=2; A=1", "text/plain; a=1; b=2"},
      {"text/plain; name=\"a b\"", "text/plain; name=\"a b\""},
      {"text/plain; name=\"a\\\\b\"", "text/plain; name=\"a\\\\b\""},
      {"text/plain; name*=utf-8''caff%C3%A8", "text/plain; name*=utf-8''caff%C3%A8"},
      {"plain", ""},
      {"form-data; name=x", ""},
      {"", ""},
      {"   ", ""},
      {"text/", ""},
      {"text/plain; charset", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaType(c.in), c.want) << c.in;
}

TEST(TypeOf, ReadsTheExtensionInAnyCase) {
  // Covers a whole-line comment, a trailing comment, two extensions on one line and two lines that
  // both claim jpg.
  std::string table = "# comment\ntext/plain txt text\napplication/pdf pdf # trailing\n"
                      "image/jpeg jpg\nimage/x-jpeg jpg\n";
  EXPECT_EQ(typeInTable(table, "notes.TXT"), "text/plain");
  EXPECT_EQ(typeInTable(table, "a.b/report.pdf"), "application/pdf");
  EXPECT_EQ(typeInTable(table, "photo.jpg"), "image/x-jpeg");  // the later line wins
  // The only dot lies in a directory part, so there is no extension.
  EXPECT_EQ(typeInTable(table, "a.pdf/noext"), "");
  EXPECT_EQ(typeInTable(table, "README"), "");
  EXPECT_EQ(typeInTable(table, "x.unknown"), "");
}

// Goes through systemTable, so it reads the system file when that can be read and the built-in
// table otherwise.
TEST(TypeOf, KnowsTheCommonTypes) {
  EXPECT_EQ(TypeOf("report.PDF"), "application/pdf");
  EXPECT_EQ(TypeOf("photo.png"), "image/png");
  EXPECT_EQ(TypeOf("card.vcf"), "text/vcard");
  EXPECT_EQ(TypeOf("noextension"), "");
}

}  // namespace
}  // namespace share
