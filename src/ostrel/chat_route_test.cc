/*
 * Exercises the route table through matchChatRoute, the placeholder checks through matchChatPath,
 * and the per-route helpers filterChatQuery, chatDeadline, chatContentType and ChatName. Several
 * tests dereference a matchChatRoute result directly, so they rely on those paths being accepted
 * by the table.
 */
#include "ostrel/chat_route.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// '!' plus 43 bytes, with "-_" written over offsets 5 and 6 at the same length: 44 bytes with no
// ':', the only length roomAllowed accepts for that form. Appending "A" makes 45, which is
// refused.
const std::string kBase64Room = "!" + std::string(43, 'A').replace(5, 2, "-_");

// Refusal texts are checked in full: path mismatches quote the path, method mismatches name the
// method. Traced: "%21abc%3Aexample.org" decodes to "!abc:example.org" and passes; "!a%2Fb"
// decodes to a '/' outside the room characters; "%ZZ" is a malformed escape; the two UTF-8 bytes
// fail byte by byte; "m%2Eroom.message" is a literal, compared undecoded; "%2E%2E" decodes to
// ".."; a 65-byte or empty txn is outside 1 to 64; DELETE matches the event path, so the method is
// named.
TEST(ChatRoute, AllowsOnlyTheTableWithItsMethodsAndPlaceholders) {
  struct Case {
    std::string method;
    std::string path;
    std::string refusal;  // empty: allowed
  } cases[] = {
      {"GET", "/_matrix/client/v3/sync", ""},
      {"POST", "/_matrix/client/v3/sync", "this chat request is not allowed: method POST"},
      {"GET", "/_matrix/client/v3/rooms", "this chat request is not allowed: \"/_matrix/client/v3/rooms\""},
      {"GET", "_matrix/client/v3/sync", "this chat request is not allowed: \"_matrix/client/v3/sync\""},
      {"GET", "/_matrix/client/v3/sync/", "this chat request is not allowed: \"/_matrix/client/v3/sync/\""},
      {"POST", "/_matrix/client/v3/createRoom", ""},
      {"POST", "/_matrix/client/v3/join/!abc:example.org", ""},
      {"POST", "/_matrix/client/v3/join/!abc%3Aexample.org", ""},
      {"POST", "/_matrix/client/v3/join/!abc", "this chat request is not allowed: \"/_matrix/client/v3/join/!abc\""},
      {"POST", "/_matrix/client/v3/join/" + kBase64Room, ""},
      {"POST", "/_matrix/client/v3/join/" + kBase64Room + "A", "this chat request is not allowed: \"/_matrix/client/v3/join/" + kBase64Room + "A\""},
      {"POST", "/_matrix/client/v3/join/%21abc%3Aexample.org", ""},
      {"POST", "/_matrix/client/v3/join/!a%2Fb:example.org", "this chat request is not allowed: \"/_matrix/client/v3/join/!a%2Fb:example.org\""},
      {"POST", "/_matrix/client/v3/join/!abc:exa%ZZmple.org", "this chat request is not allowed: \"/_matrix/client/v3/join/!abc:exa%ZZmple.org\""},
      {"POST", "/_matrix/client/v3/join/!ab\xC3\xA9:example.org", "this chat request is not allowed: \"/_matrix/client/v3/join/!ab\xC3\xA9:example.org\""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/send/m.room.message/t1", ""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/send/m.room.member/t1", "this chat request is not allowed: \"/_matrix/client/v3/rooms/!r:x/send/m.room.member/t1\""},
      {"PUT", "/_matrix/client/v3/Rooms/!r:x/send/m.room.message/t1", "this chat request is not allowed: \"/_matrix/client/v3/Rooms/!r:x/send/m.room.message/t1\""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/send/m%2Eroom.message/t1", "this chat request is not allowed: \"/_matrix/client/v3/rooms/!r:x/send/m%2Eroom.message/t1\""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/send/m.room.message/..", "this chat request is not allowed: \"/_matrix/client/v3/rooms/!r:x/send/m.room.message/..\""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/send/m.room.message/%2E%2E", "this chat request is not allowed: \"/_matrix/client/v3/rooms/!r:x/send/m.room.message/%2E%2E\""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/send/m.room.message/" + std::string(65, 't'), "this chat request is not allowed: \"/_matrix/client/v3/rooms/!r:x/send/m.room.message/" + std::string(65, 't') + "\""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/send/m.room.message/", "this chat request is not allowed: \"/_matrix/client/v3/rooms/!r:x/send/m.room.message/\""},
      {"POST", "/_matrix/client/v3/rooms/!r:x/read_markers", ""},
      {"POST", "/_matrix/client/v3/rooms/!r:x/leave", ""},
      {"POST", "/_matrix/client/v3/rooms/!r:x/forget", ""},
      {"GET", "/_matrix/client/v3/rooms/!r:x/messages", ""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/redact/$ev:x/t2", ""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/redact/ev/t2", "this chat request is not allowed: \"/_matrix/client/v3/rooms/!r:x/redact/ev/t2\""},
      {"PUT", "/_matrix/client/v3/rooms/!r:x/redact/$/t2", "this chat request is not allowed: \"/_matrix/client/v3/rooms/!r:x/redact/$/t2\""},
      {"GET", "/_matrix/client/v3/rooms/!r:x/event/%24ev%3Ax", ""},
      {"DELETE", "/_matrix/client/v3/rooms/!r:x/event/$ev", "this chat request is not allowed: method DELETE"},
      {"GET", "/_matrix/client/v1/media/download/example.org/abc_-.1", ""},
      {"GET", "/_matrix/client/v1/media/download/[::1]:8448/abc", ""},
      {"GET", "/_matrix/client/v1/media/download/example.org/a%2Fb", "this chat request is not allowed: \"/_matrix/client/v1/media/download/example.org/a%2Fb\""},
      {"GET", "/_matrix/client/v1/media/download/example.org/..", "this chat request is not allowed: \"/_matrix/client/v1/media/download/example.org/..\""},
      {"GET", "/_matrix/client/v1/media/download/ex ample/abc", "this chat request is not allowed: \"/_matrix/client/v1/media/download/ex ample/abc\""},
      {"GET", "/_matrix/client/v1/media/thumbnail/example.org/abc", ""},
      {"POST", "/_matrix/media/v3/upload", ""},
      {"PUT", "/_matrix/media/v3/upload", "this chat request is not allowed: method PUT"},
      {"POST", "/_matrix/client/v3/search", ""},
      {"POST", "/_matrix/client/v3/pushers/set", ""},
      {"GET", "/_matrix/client/v3/account/whoami", "this chat request is not allowed: \"/_matrix/client/v3/account/whoami\""},
      {"get", "/_matrix/client/v3/sync", "this chat request is not allowed: method get"},
  };
  for (const auto& c : cases) {
    auto route = matchChatRoute(c.method, c.path);
    if (c.refusal.empty()) {
      // An unexpected refusal prints its text to show which rule fired.
      EXPECT_TRUE(route.has_value()) << c.method << " " << c.path << ": "
                                     << (route ? "" : route.error().Text());
      continue;
    }
    // ASSERT_FALSE stops the test before route.error() would be read from a result that holds a
    // route.
    ASSERT_FALSE(route.has_value()) << c.method << " " << c.path;
    // The wrapping is checked apart from the text, so the shared error is recognised under any
    // annotation.
    EXPECT_TRUE(route.error().Is(kChatRequestNotAllowed));
    EXPECT_EQ(route.error().Text(), c.refusal);
  }
}

// Boundaries traced: "!" plus 249 'a' plus ":abcd" is 255 bytes and passes, one more 'a' makes
// 256; "!:" is under the 3-byte minimum; "$" plus 255 'a' is 256, over the event limit. "%2e"
// decodes to "." and is refused, while "a..b" passes because only a whole "." or ".." is refused.
// Literal "sync" is compared case-sensitively and undecoded.
TEST(ChatRoute, PlaceholderLengths) {
  struct Case {
    const char* pattern;
    std::string segment;
    bool matches;
  } cases[] = {
      {"{room}", "!a:", true},
      {"{room}", "!:", false},  // too short
      {"{room}", "!" + std::string(249, 'a') + ":abcd", true},
      {"{room}", "!" + std::string(250, 'a') + ":abcd", false},
      {"{room}", "abc:x", false},
      {"{room}", "!a=b+c-d_e.f:g", true},
      {"{room}", "!a~b:g", false},
      {"{txn}", std::string(64, 'x'), true},
      {"{event}", "$a", true},
      {"{event}", "$" + std::string(255, 'a'), false},
      {"{server}", std::string(255, 's'), true},
      {"{server}", std::string(256, 's'), false},
      {"{media}", "", false},
      {"{media}", ".", false},
      {"{media}", "%2e", false},
      {"{media}", "a..b", true},
      {"sync", "sync", true},
      {"sync", "Sync", false},
      {"sync", "syn%63", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchChatPath(c.pattern, c.segment), c.matches) << c.pattern << " " << c.segment;
}

// The thumbnail query keeps only the first "width" value and drops "allow_remote", which the route
// does not list; the output comes in key order, not the order given.
TEST(ChatRoute, KeepsOnlyTheRoutesQueryKeys) {
  auto thumbnail = matchChatRoute("GET", "/_matrix/client/v1/media/thumbnail/s/m");
  ASSERT_TRUE(thumbnail.has_value());
  EXPECT_EQ(filterChatQuery(**thumbnail, {{"width", {"96", "12"}},
                                          {"height", {"96"}},
                                          {"method", {"scale"}},
                                          {"allow_remote", {"true"}}}),
            "height=96&method=scale&width=96");
  auto send = matchChatRoute("PUT", "/_matrix/client/v3/rooms/!r:x/send/m.room.message/t");
  ASSERT_TRUE(send.has_value());
  // A route with no query keys forwards nothing, whatever the caller sent.
  EXPECT_EQ(filterChatQuery(**send, {{"access_token", {"stolen"}}}), "");
  auto sync = matchChatRoute("GET", "/_matrix/client/v3/sync");
  ASSERT_TRUE(sync.has_value());
  // Values are form-encoded: the JSON's braces, quotes and colon become escapes and the space in
  // "s 1" becomes '+'.
  EXPECT_EQ(filterChatQuery(**sync, {{"filter", {"{\"room\":{}}"}}, {"since", {"s 1"}}}),
            "filter=%7B%22room%22%3A%7B%7D%7D&since=s+1");
}

TEST(ChatRoute, DeadlinesByKind) {
  auto sync = **matchChatRoute("GET", "/_matrix/client/v3/sync");
  struct Case {
    std::vector<std::string> timeout;
    std::chrono::milliseconds want;
  } cases[] = {
      {{"30000"}, 50s}, {{"600000"}, 110s}, {{"abc"}, 20s}, {{"-5"}, 20s},
      {{}, 20s},        {{"89999"}, 109999ms}, {{"0", "90000"}, 20s},
  };
  // Traced: 30000 plus 20s is 50s; 600000 clamps to 110000 and the sum caps at 110s; 89999 gives
  // 109999ms, just under the cap; "abc", "-5" and no value leave the wait at 0, giving 20s; with
  // "0" first the later "90000" is never read.
  for (const auto& c : cases) {
    Values q;
    // An empty case leaves the key absent rather than present with no values.
    if (!c.timeout.empty()) q["timeout"] = c.timeout;
    EXPECT_EQ(chatDeadline(sync, q), c.want) << (c.timeout.empty() ? "none" : c.timeout[0]);
  }
  // Plain routes get 30s; download (media) and upload both get 300s.
  EXPECT_EQ(chatDeadline(**matchChatRoute("POST", "/_matrix/client/v3/search"), {}), 30s);
  EXPECT_EQ(chatDeadline(**matchChatRoute("GET", "/_matrix/client/v1/media/download/s/m"), {}),
            300s);
  EXPECT_EQ(chatDeadline(**matchChatRoute("POST", "/_matrix/media/v3/upload"), {}), 300s);
}

// Only uploads use the caller's type: " image/png \t" is trimmed, an all-space value falls back to
// application/octet-stream, and the sync, messages and download GETs send none even when given
// one.
TEST(ChatRoute, ContentTypeByKind) {
  auto type = [](const char* method, const char* path, std::string_view callers) {
    return chatContentType(**matchChatRoute(method, path), callers);
  };
  EXPECT_EQ(type("GET", "/_matrix/client/v3/sync", "text/plain"), std::nullopt);
  EXPECT_EQ(type("POST", "/_matrix/client/v3/createRoom", "text/plain"), "application/json");
  EXPECT_EQ(type("GET", "/_matrix/client/v3/rooms/!r:x/messages", "text/plain"), std::nullopt);
  EXPECT_EQ(type("GET", "/_matrix/client/v1/media/download/s/m", "text/plain"), std::nullopt);
  EXPECT_EQ(type("POST", "/_matrix/media/v3/upload", " image/png \t"), "image/png");
  EXPECT_EQ(type("POST", "/_matrix/media/v3/upload", "  "), "application/octet-stream");
  // The pusher route sends JSON whatever type the caller gives.
  EXPECT_EQ(type("POST", "/_matrix/client/v3/pushers/set", "text/plain"), "application/json");
}

TEST(ChatRoute, ChatNameKeepsTheEscapedRest) {
  // The escaped rest is kept verbatim, "/api/chat/" alone maps to "/", and "/api/chat" without its
  // final slash is not a chat path.
  EXPECT_EQ(ChatName("/api/chat/_matrix/client/v3/join/!a%3Ab"), "/_matrix/client/v3/join/!a%3Ab");
  EXPECT_EQ(ChatName("/api/chat/"), "/");
  EXPECT_EQ(ChatName("/api/chat"), "");
  EXPECT_EQ(ChatName("/api/files/read"), "");
}

}  // namespace
}  // namespace ostrel
