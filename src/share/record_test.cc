/*
 * Tests timestamp round trips and refusals, and the reading and writing of a record.
 */
#include "share/record.h"

#include <gtest/gtest.h>

namespace share {
namespace {

TEST(Timestamp, KeepsTheFractionAndTheOffset) {
  // Each text must come back exactly, with its fraction digits, its offset and the default year-1
  // time.
  for (std::string t : {"2024-03-01T10:20:30Z", "2024-03-01T10:20:30.5Z",
                        "2024-03-01T10:20:30.123456789+02:00", "1999-12-31T23:59:59-05:30",
                        "0001-01-01T00:00:00Z"}) {
    auto parsed = ParseTimestamp(t);
    ASSERT_TRUE(parsed) << t;
    EXPECT_EQ(FormatTimestamp(*parsed), t);
  }
  // The same instant, said two ways.
  EXPECT_TRUE(ParseTimestamp("2024-03-01T12:00:00+02:00")
                  ->SameInstant(*ParseTimestamp("2024-03-01T10:00:00Z")));
  EXPECT_TRUE(ParseTimestamp("2024-03-01T10:00:00.000000001Z")
                  ->After(*ParseTimestamp("2024-03-01T10:00:00Z")));
  // Trailing fraction zeros are dropped, and +00:00 is a zero offset, which is written as Z.
  EXPECT_EQ(FormatTimestamp(*ParseTimestamp("2024-03-01T10:00:00.100+00:00")),
            "2024-03-01T10:00:00.1Z");
}

TEST(Timestamp, RefusesWhatIsNotRFC3339) {
  // In order: empty, no time, a space for T, February 30, hour 24, no zone, an empty fraction, an
  // offset without a colon, and text after Z.
  for (std::string t : {"", "2024-03-01", "2024-03-01 10:20:30Z", "2024-02-30T10:20:30Z",
                        "2024-03-01T24:00:00Z", "2024-03-01T10:20:30", "2024-03-01T10:20:30.Z",
                        "2024-03-01T10:20:30+0200", "2024-03-01T10:20:30Zjunk"}) {
    EXPECT_FALSE(ParseTimestamp(t)) << t;
  }
}

TEST(Record, ReadsLenientlyAndWritesInFieldOrder) {
  // The member ID in upper case and the unknown extra are accepted; null text on the third item
  // means no text, while "" on the second is kept.
  auto r = ParseRecord(R"({"ID":"abcdefghijklmnop","received":"2024-03-01T10:20:30.25Z",
      "source":"files","extra":1,"items":[
      {"n":1,"kind":"file","name":"a.pdf","type":"application/pdf","size":3,"file":"a.pdf"},
      {"n":3,"kind":"text","name":"","type":"","size":0,"text":"","subject":"hi"},
      {"n":4,"kind":"file","name":"b","type":"","size":9,"path":"/home/u/b","text":null}]})");
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->Items.size(), 3u);
  EXPECT_EQ(r->Items[1].item.Text, "");
  EXPECT_FALSE(r->Items[2].item.Text);
  // Compact and in field order, without the null text or the empty path, file and subject members.
  EXPECT_EQ(EncodeRecord(*r),
            R"({"id":"abcdefghijklmnop","received":"2024-03-01T10:20:30.25Z","source":"files",)"
            R"("items":[{"n":1,"kind":"file","name":"a.pdf","type":"application/pdf","size":3,)"
            R"("file":"a.pdf"},{"n":3,"kind":"text","name":"","type":"","size":0,"text":"",)"
            R"("subject":"hi"},{"n":4,"kind":"file","name":"b","type":"","size":9,)"
            R"("path":"/home/u/b"}]})");
}

TEST(Record, RefusesMembersOfTheWrongType) {
  // Each must fail: an array at the top, a number id, an unreadable time, items as an object, a
  // string n, a number text, an item that is not an object, and cut-off JSON.
  for (std::string text : {R"([])", R"({"id":1})", R"({"received":"yesterday"})",
                           R"({"items":{}})", R"({"items":[{"n":"1"}]})",
                           R"({"items":[{"text":5}]})", R"({"items":[7]})", "{"}) {
    EXPECT_FALSE(ParseRecord(text)) << text;
  }
}

}  // namespace
}  // namespace share
