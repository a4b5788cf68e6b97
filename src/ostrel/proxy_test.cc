/*
 * Checks OstrelProxy end to end against the fake server: which query keys reach the server and in
 * what order, that each refusal sends no request, how the content type is chosen from the answer's
 * status and bytes, contact photos and calendar or address-book documents, the 4 MiB answer limit
 * on every path, and the separate time limit of imports. The Proxy fixture gives each case a fresh
 * session, get issues a bodiless GET, and answer forces the fake's reply for one path.
 */
#include "ostrel/proxy.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "ostrel/errors.h"
#include "ostrel/test_support.h"

namespace ostrel {
namespace {

using testing::OstrelTest;

class Proxy : public OstrelTest {
 protected:
  // The base SetUp runs before the session is made.
  void SetUp() override {
    OstrelTest::SetUp();
    session = makeSession();
  }

  base::Result<ProxyAnswer> get(std::string_view endpoint, const Values& query = {}) {
    // A GET carries no body, so std::nullopt.
    return OstrelProxy(*session, {}, "GET", endpoint, query, std::nullopt);
  }

  // The fake answers path (under the base path) with status and body, whatever was asked.
  void answer(const std::string& path, int status, const std::string& body) {
    // The forced reply says text/plain, which the proxy must ignore: it picks the type from the
    // bytes alone.
    boost::json::object forced{{"status", status}, {"contentType", "text/plain"}, {"body", body}};
    fake.setModes(boost::json::serialize(boost::json::object{{"answers", {{path, forced}}}}));
  }

  std::unique_ptr<Session> session;
};

TEST_F(Proxy, PassesOnlyTheFirstValueOfKnownKeysInKeyOrder) {
  // In this mode the fake replies with the path and the raw query it received.
  fake.setModes(R"({"groupwareEcho":true})");
  struct Case {
    Values query;
    const char* upstream;  // the raw query the server receives
  };
  // Second case: only "a" of "q" passes, "limit" is not a passed key, and "from" comes before "q"
  // by key order. Third: '/' becomes %2F, a space '+', ':' %3A. Fourth: "token" is not passed, "Q"
  // differs in case from "q", "collection" has no value so it is skipped, and '&' and '=' are
  // encoded so they cannot split the query.
  const Case cases[] = {
      {{}, ""},
      {{{"q", {"a", "b"}}, {"limit", {"5"}}, {"from", {"1"}}}, "from=1&q=a"},
      {{{"to", {"2026-01-31T23:59:59Z"}}, {"since", {"7"}}, {"rendered", {"1"}}, {"notes", {"1"}},
        {"href", {"/dav/a b/x.vcf"}}, {"from", {"2026-01-01"}}, {"collection", {"/dav/c/"}}},
       "collection=%2Fdav%2Fc%2F&from=2026-01-01&href=%2Fdav%2Fa+b%2Fx.vcf&notes=1&rendered=1&"
       "since=7&to=2026-01-31T23%3A59%3A59Z"},
      {{{"q", {"a&b=c"}}, {"token", {"t"}}, {"Q", {"x"}}, {"collection", {}}}, "q=a%26b%3Dc"},
  };
  for (const auto& c : cases) {
    auto a = get("groupware/tasks", c.query);
    ASSERT_TRUE(a) << a.error().Text();
    auto echo = boost::json::parse(a->body).as_object();
    // The echoed path is relative to the base path.
    EXPECT_EQ(echo.at("query").as_string(), c.upstream);
    EXPECT_EQ(echo.at("path").as_string(), "/api/groupware/tasks");
  }
  auto calls = requestsTo("/api/groupware/tasks");
  ASSERT_FALSE(calls.empty());
  // The first case had no query, so its full URL, base path included, must end without '?'.
  EXPECT_EQ(calls[0].at("url").as_string(), "/nuvro/api/groupware/tasks")
      << "no question mark without a query";
}

TEST_F(Proxy, RefusalsSendNothing) {
  struct Case {
    const char* method;
    const char* endpoint;
    Values query;
    const char* error;
  };
  // Each case trips one check: an unknown name, including an endpoint's path given instead of its
  // name; POST on a read-only endpoint; a method other than GET or POST; a format that is another
  // endpoint's, asked by POST, given twice, asked of an endpoint without formats, or empty. The
  // body "{}" is given so that no POST refusal is down to a missing body.
  const Case cases[] = {
      {"GET", "groupware/mail", {}, R"(unknown Ostrel endpoint "groupware/mail")"},
      {"GET", "/api/groupware/notes", {}, R"(unknown Ostrel endpoint "/api/groupware/notes")"},
      {"POST", "strova/snapshot", {}, "strova/snapshot is read-only"},
      {"POST", "groupware/contact-photo", {}, "groupware/contact-photo is read-only"},
      {"PUT", "groupware/notes", {}, "method PUT not allowed"},
      {"DELETE", "strova/snapshot", {}, "method DELETE not allowed"},
      {"GET", "groupware/events", {{"format", {"vcard"}}},
       R"(format "vcard" is not one GET groupware/events takes)"},
      {"POST", "groupware/contacts", {{"format", {"vcard"}}},
       R"(format "vcard" is not one POST groupware/contacts takes)"},
      {"GET", "groupware/contacts", {{"format", {"vcard", "vcard"}}},
       R"(format "vcard,vcard" is not one GET groupware/contacts takes)"},
      {"GET", "groupware/notes", {{"format", {"ics"}}},
       R"(format "ics" is not one GET groupware/notes takes)"},
      {"GET", "groupware/contacts", {{"format", {""}}},
       R"(format "" is not one GET groupware/contacts takes)"},
  };
  for (const auto& c : cases) {
    auto a = OstrelProxy(*session, {}, c.method, c.endpoint, c.query, std::string("{}"));
    ASSERT_FALSE(a) << c.endpoint;
    EXPECT_EQ(a.error().Text(), c.error);
  }
  // The refusals come before any request, not even the sign-in that a call would make first.
  EXPECT_EQ(fake.counter("requests"), 0) << "not even a sign-in";
}

TEST_F(Proxy, LabelsTheAnswerItself) {
  struct Case {
    const char* endpoint;
    Values query;
    int status;
    std::string body;
    const char* type;
  };
  // A byte-order mark, blank lines, a space and a lower-case opening line, all of which isDocument
  // skips or folds, so this still counts as a vCard.
  const std::string card = "\xEF\xBB\xBF\r\n\r\n begin:vcard\r\nVERSION:3.0\r\nEND:VCARD\r\n";
  const Values vcard{{"format", {"vcard"}}};
  const Values ics{{"format", {"ics"}}};
  const char* json = "application/json; charset=utf-8";
  // A document type needs all three of: the format asked for, status 200, and the body opening as
  // that format; so a 404, no format, the other format's opening or a stray "X" before the opening
  // all give JSON. Images are judged by their first bytes whatever the status (404 with "BM" gives
  // image/bmp), and a cut signature gives JSON: "GIF89" has five bytes, and the WebP body has 11,
  // under the 12 sniffImage needs.
  const Case cases[] = {
      {"groupware/contacts", vcard, 200, card, "text/vcard; charset=utf-8"},
      {"groupware/contacts", vcard, 404, card, json},
      {"groupware/contacts", {}, 200, card, json},
      {"groupware/contacts", vcard, 200, "BEGIN:VCALENDAR\r\n", json},
      {"groupware/contacts", vcard, 200, "\xEF\xBB\xBFX BEGIN:VCARD", json},
      {"groupware/events", ics, 200, "\t \nBEGIN:VCALENDAR\r\n", "text/calendar; charset=utf-8"},
      {"groupware/events", ics, 200, R"({"events":[]})", json},
      {"groupware/notes", {}, 200, "GIF87a", "image/gif"},
      {"groupware/notes", {}, 200, "GIF89", json},
      {"groupware/notes", {}, 200, "RIFF\x01\x02\x03\x04WEBPVP8L", "image/webp"},
      {"groupware/notes", {}, 200, "RIFF\x01\x02\x03\x04WEB", json},
      {"groupware/notes", {}, 404, "BM", "image/bmp"},
      {"groupware/notes", {}, 200, "B", json},
  };
  for (const auto& c : cases) {
    std::string path = "/api/" + std::string(c.endpoint);
    answer(path, c.status, c.body);
    auto a = get(c.endpoint, c.query);
    ASSERT_TRUE(a) << a.error().Text();
    // Status and body pass through unchanged; only the type is the proxy's own.
    EXPECT_EQ(a->status, c.status);
    EXPECT_EQ(a->contentType, c.type) << c.endpoint << " " << c.status << " " << c.body;
    EXPECT_EQ(a->body, c.body);
  }
}

TEST_F(Proxy, ContactPhotosInEveryFormat) {
  struct Case {
    const char* href;
    const char* type;
    std::string signature;
  };
  // The fake serves each href with a photo of the paired type; the WebP signature is checked only
  // as far as "RIFF".
  const Case cases[] = {
      {"/dav/addressbooks/alice/personal/c-bianchi.vcf", "image/jpeg", "\xFF\xD8\xFF"},
      {"/dav/addressbooks/alice/personal/c-conti.vcf", "image/png", "\x89PNG\r\n\x1A\n"},
      {"/dav/addressbooks/alice/personal/c-ferri.vcf", "image/gif", "GIF89a"},
      {"/dav/addressbooks/shared/company/c-desk.vcf", "image/webp", "RIFF"},
      {"/dav/addressbooks/shared/company/c-greco.vcf", "image/bmp", "BM"},
  };
  for (const auto& c : cases) {
    auto a = get("groupware/contact-photo", {{"href", {c.href}}});
    ASSERT_TRUE(a) << a.error().Text();
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->contentType, c.type);
    EXPECT_TRUE(a->body.starts_with(c.signature)) << c.href;
  }
  // This mode makes the fake answer every photo as PNG, even for an href that gave another type
  // above.
  fake.setModes(R"({"groupwarePhoto":"png"})");
  auto png = get("groupware/contact-photo", {{"href", {"/dav/addressbooks/alice/personal/c-bianchi.vcf"}}});
  ASSERT_TRUE(png);
  EXPECT_EQ(png->contentType, "image/png");
  // An unknown href is a 404 whose body does not start like an image, so it is labelled JSON.
  auto none = get("groupware/contact-photo", {{"href", {"/dav/nobody.vcf"}}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(none->contentType, "application/json; charset=utf-8");
}

TEST_F(Proxy, DocumentsOfTheGateway) {
  auto cards = get("groupware/contacts",
                   {{"format", {"vcard"}}, {"collection", {"/dav/addressbooks/alice/personal/"}}});
  ASSERT_TRUE(cards) << cards.error().Text();
  EXPECT_EQ(cards->contentType, "text/vcard; charset=utf-8");
  // The fake's document starts with a byte-order mark, which the proxy leaves in the body.
  EXPECT_TRUE(cards->body.starts_with("\xEF\xBB\xBF" "BEGIN:VCARD\r\nVERSION:3.0\r\n"));
  // The vCard's backslash escape reaches the caller unchanged.
  EXPECT_NE(cards->body.find("FN:Sara Ferri\\, MD\r\n"), std::string::npos);

  auto calendar = get("groupware/events", {{"format", {"ics"}}});
  ASSERT_TRUE(calendar) << calendar.error().Text();
  EXPECT_EQ(calendar->contentType, "text/calendar; charset=utf-8");
  EXPECT_TRUE(calendar->body.starts_with("BEGIN:VCALENDAR\r\n"));
  EXPECT_TRUE(calendar->body.ends_with("END:VCALENDAR\r\n"));

  auto lists = get("groupware/collections");
  ASSERT_TRUE(lists);
  // Without a format the collections list is plain JSON with these three keys.
  auto collections = boost::json::parse(lists->body).as_object();
  for (const char* key : {"contacts", "calendars", "addresses"}) {
    EXPECT_TRUE(collections.contains(key)) << key;
  }
}

// An answer past 4 MiB fails whichever way it was fetched: a cut list or document would
// pass for a whole one.
TEST_F(Proxy, AnAnswerPastTheLimitFails) {
  struct Case {
    const char* method;
    const char* endpoint;
    Values query;
  };
  const Case cases[] = {
      {"GET", "groupware/contacts", {{"format", {"vcard"}}}},  // a document
      {"GET", "groupware/notes", {}},                          // plain
      {"POST", "groupware/events", {}},                        // an import
  };
  for (const auto& c : cases) {
    const std::string path = "/api/" + std::string(c.endpoint);
    // The boundary: exactly 4 MiB (4 << 20 = 4194304 bytes) comes back whole, one byte more fails.
    for (size_t size : {kProxyAnswerLimit, kProxyAnswerLimit + 1}) {
      // E.g. {"groupwareSize":{"/api/groupware/notes":4194305}} makes the fake reply with that
      // many bytes.
      fake.setModes(R"({"groupwareSize":{")" + path + R"(":)" + std::to_string(size) + "}}");
      auto a = OstrelProxy(*session, {}, c.method, c.endpoint, c.query,
                           std::string(c.method) == "POST" ? std::optional<std::string>(R"({"action":"parse"})")
                                                           : std::nullopt);
      if (size == kProxyAnswerLimit) {
        ASSERT_TRUE(a) << c.endpoint << ": " << a.error().Text();
        EXPECT_EQ(a->body.size(), size);
        continue;
      }
      ASSERT_FALSE(a) << c.endpoint;
      // The endpoint's name leads the message, as answerTooLarge builds it, whatever call fetched
      // the answer.
      EXPECT_EQ(a.error().Text(), std::string(c.endpoint) +
                                      ": Ostrel's answer is larger than the client reads "
                                      "(4194304 bytes at most)");
      EXPECT_TRUE(a.error().Is(kTooLarge));
    }
  }
}

// Imports have a time limit of their own instead of an ordinary call's; other writes keep
// the ordinary one.
TEST_F(Proxy, ImportsRunUnderTheirOwnLimit) {
  // A 200 ms import limit, far under an ordinary call's 20 s.
  const ProxyLimits shortImports{std::chrono::milliseconds(200)};
  const std::optional<std::string> body(R"({"action":"parse","vcard":""})");
  // The fake delays a contacts POST by 3000 ms and a notes POST by 600 ms.
  fake.setModes(R"({"groupwareDelay":{"POST /api/groupware/contacts":3000,)"
                R"("POST /api/groupware/notes":600}})");
  auto slow = OstrelProxy(*session, {}, "POST", "groupware/contacts", {}, body, shortImports);
  ASSERT_FALSE(slow);
  // An import past its limit fails with the same "cannot reach" wrapping as any failed call.
  EXPECT_TRUE(slow.error().Text().starts_with("cannot reach Ostrel at " + fake.ostrelAuthority() + ": "))
      << slow.error().Text();

  // Notes takes writes but is no import, so its 600 ms stays within the ordinary 20 s limit even
  // though it is past the 200 ms given for imports.
  auto note = OstrelProxy(*session, {}, "POST", "groupware/notes", {}, body, shortImports);
  ASSERT_TRUE(note) << "not an import: " << note.error().Text();

  fake.setModes(R"({"groupwareDelay":{"POST /api/groupware/contacts":600}})");
  // With a 20 s import limit the 600 ms import passes.
  auto import = OstrelProxy(*session, {}, "POST", "groupware/contacts", {}, body,
                            ProxyLimits{std::chrono::seconds(20)});
  ASSERT_TRUE(import) << import.error().Text();
  EXPECT_EQ(import->status, 200);
  auto sent = requestsTo("/api/groupware/contacts").back();
  // CallLong sends the body as application/json, unchanged.
  EXPECT_EQ(sent.at("headers").as_object().at("content-type").as_string(), "application/json");
  EXPECT_EQ(sent.at("body").as_string(), *body);
}

}  // namespace
}  // namespace ostrel
