/*
 * Tests the share-inbox routes through the test harness, using an inbox on a temporary folder that
 * holds two sets. The first set has six items chosen to reach each answer: a file, a text, a
 * folder, a file whose stored file is never written, one that names items.json, and a binary file.
 * The second set has a single item. The tests check the listing, item downloads and their headers,
 * every failure status, removals and their counts, and that only an item's GET accepts the token
 * in the query. The last test covers the answers when neither an inbox nor a share-out host is
 * configured.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "httpd/test_client.h"
#include "server/test_harness.h"
#include "share/inbox.h"
#include "share/test_support.h"

namespace server {
namespace {

using share::testing::writeFile;
using share::testing::writeSet;

// Ids of the form the routes accept. set2222222222222 below has the same form but is absent, so it
// gets 404 rather than 400.
const std::string kSet = "set0000000000000";
const std::string kOther = "set1111111111111";

std::string errorBody(const std::string& code) { return "{\"error\":\"" + code + "\"}\n"; }

class ShareInEndpoints : public ::testing::Test {
 protected:
  ShareInEndpoints() {
    std::string dir = writeSet(inbox_.path(), kSet, R"({"id":")" + kSet +
        R"(","received":"2024-03-01T10:00:00.5+01:00","source":"files","items":[)"
        R"({"n":1,"kind":"file","name":"résumé.pdf","type":"application/pdf","size":99,"file":"cv.pdf"},)"
        R"({"n":2,"kind":"text","name":"","type":"text/html","size":5,"text":"hello","subject":"s"},)"
        R"({"n":3,"kind":"folder","name":"dir","type":"","size":0,"path":"/"},)"
        R"({"n":4,"kind":"file","name":"lost.txt","type":"","size":1,"file":"missing.txt"},)"
        R"({"n":5,"kind":"file","name":"rec","type":"","size":1,"file":"items.json"},)"
        R"({"n":6,"kind":"file","name":"raw","type":"","size":1,"file":"raw.bin"}]})");
    // cv.pdf and raw.bin are the only stored files written. Item 4's missing.txt never exists, so
    // that item answers 410.
    writeFile(dir + "/cv.pdf", "%PDF-1");
    writeFile(dir + "/raw.bin", "\x01\x02");
    writeSet(inbox_.path(), kOther, R"({"id":")" + kOther +
        R"(","received":"2024-03-02T00:00:00Z","source":"","items":[)"
        R"({"n":7,"kind":"file","name":"a","type":"","size":1,"file":"a"}]})");
  }

  share::testing::TempDir inbox_;
  testing::Harness h_{[this](Deps& d) { d.shareInbox = std::make_shared<share::Inbox>(inbox_.path()); }};
};

TEST_F(ShareInEndpoints, ListsTheSets) {
  auto rec = h_.call("GET", "/api/share/in");
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.HeaderValue("Content-Type"), "application/json; charset=utf-8");
  // In this listing the second set comes first. Each item's file and path fields are left out,
  // while a text keeps its text and subject.
  EXPECT_EQ(rec.Body(),
            R"({"sets":[{"id":"set1111111111111","received":"2024-03-02T00:00:00Z","source":"",)"
            R"("items":[{"n":7,"kind":"file","name":"a","type":"","size":1}]},)"
            R"({"id":"set0000000000000","received":"2024-03-01T10:00:00.5+01:00","source":"files",)"
            R"("items":[{"n":1,"kind":"file","name":"résumé.pdf","type":"application/pdf","size":99},)"
            R"({"n":2,"kind":"text","name":"","type":"text/html","size":5,"text":"hello","subject":"s"},)"
            R"({"n":3,"kind":"folder","name":"dir","type":"","size":0},)"
            R"({"n":4,"kind":"file","name":"lost.txt","type":"","size":1},)"
            R"({"n":5,"kind":"file","name":"rec","type":"","size":1},)"
            R"({"n":6,"kind":"file","name":"raw","type":"","size":1}]}]})" "\n");
  // The list route takes only GET.
  EXPECT_EQ(h_.call("POST", "/api/share/in").Status(), 405u);
}

TEST_F(ShareInEndpoints, ServesItemsAsAttachments) {
  // The accented name is percent-encoded as UTF-8 in filename*. A text item is served as UTF-8
  // plain text whatever its stored type, and named text.txt when it has none. An item with no type
  // is sent as octet-stream.
  struct Case {
    std::string target, type, disposition, body;
  } cases[] = {
      {"/api/share/in/" + kSet + "/1", "application/pdf",
       "attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf", "%PDF-1"},
      {"/api/share/in/" + kSet + "/2", "text/plain; charset=utf-8",
       "attachment; filename*=UTF-8''text.txt", "hello"},
      {"/api/share/in/" + kSet + "/6", "application/octet-stream",
       "attachment; filename*=UTF-8''raw", "\x01\x02"},
  };
  for (const auto& c : cases) {
    auto rec = h_.call("GET", c.target);
    EXPECT_EQ(rec.Status(), 200u) << c.target;
    EXPECT_EQ(rec.HeaderValue("Content-Type"), c.type) << c.target;
    EXPECT_EQ(rec.HeaderValue("Content-Disposition"), c.disposition) << c.target;
    EXPECT_EQ(rec.HeaderValue("Content-Length"), std::to_string(c.body.size())) << c.target;
    // Every item download is sent uncached and without type sniffing, whatever the case.
    EXPECT_EQ(rec.HeaderValue("Cache-Control"), "no-store");
    EXPECT_EQ(rec.HeaderValue("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(rec.Body(), c.body) << c.target;
  }
}

// The cases follow In's order of checks: part count, method, set id, item number, then the inbox's
// own errors. A three-part path is 400 under any method, a set's GET is 405, and a ten-digit
// number, a plus sign or an empty number is 400.
TEST_F(ShareInEndpoints, AnswersEachFailure) {
  struct Case {
    std::string method, target;
    unsigned status;
    std::string body;
  } cases[] = {
      {"GET", "/api/share/in/" + kSet, 405, errorBody("methodNotAllowed")},
      {"POST", "/api/share/in/" + kSet + "/1", 405, errorBody("methodNotAllowed")},
      {"DELETE", "/api/share/in/" + kSet + "/1/x", 400, errorBody("badRequest")},
      {"GET", "/api/share/in/" + kSet + "/1/x", 400, errorBody("badRequest")},
      {"DELETE", "/api/share/in/short", 400, errorBody("badRequest")},
      {"GET", "/api/share/in/" + kSet + "/1234567890", 400, errorBody("badRequest")},
      {"GET", "/api/share/in/" + kSet + "/+1", 400, errorBody("badRequest")},
      {"GET", "/api/share/in/" + kSet + "/", 400, errorBody("badRequest")},
      {"GET", "/api/share/in/" + kSet + "/9", 404, errorBody("notFound")},
      {"GET", "/api/share/in/set2222222222222/1", 404, errorBody("notFound")},
      {"DELETE", "/api/share/in/set2222222222222", 404, errorBody("notFound")},
      {"GET", "/api/share/in/" + kSet + "/3", 409, errorBody("folder")},
      {"GET", "/api/share/in/" + kSet + "/4", 410, R"({"error":"gone","name":"lost.txt"})" "\n"},
      {"GET", "/api/share/in/" + kSet + "/5", 410, R"({"error":"gone","name":"rec"})" "\n"},
  };
  for (const auto& c : cases) {
    auto rec = h_.call(c.method, c.target);
    EXPECT_EQ(rec.Status(), c.status) << c.method << " " << c.target;
    EXPECT_EQ(rec.Body(), c.body) << c.method << " " << c.target;
  }
}

TEST_F(ShareInEndpoints, RemovesItemsAndSets) {
  // Each item removal answers how many items the set still holds: six minus one is 5, then 4.
  EXPECT_EQ(h_.call("DELETE", "/api/share/in/" + kSet + "/1").Body(), R"({"left":5})" "\n");
  EXPECT_EQ(h_.call("DELETE", "/api/share/in/" + kSet + "/5").Body(), R"({"left":4})" "\n");
  // Removing the item that names items.json leaves that file in place.
  EXPECT_TRUE(std::filesystem::exists(inbox_.path() + "/" + kSet + "/items.json"));
  // Removing a set's only item also removes the set's folder, and the answer is 0.
  EXPECT_EQ(h_.call("DELETE", "/api/share/in/" + kOther + "/7").Body(), R"({"left":0})" "\n");
  EXPECT_FALSE(std::filesystem::exists(inbox_.path() + "/" + kOther));
  // Removing a whole set answers left 0.
  EXPECT_EQ(h_.call("DELETE", "/api/share/in/" + kSet).Body(), R"({"left":0})" "\n");
  EXPECT_EQ(h_.call("GET", "/api/share/in").Body(), R"({"sets":[]})" "\n");
}

TEST_F(ShareInEndpoints, AnInboxThatCannotBeReadFails) {
  std::filesystem::remove_all(inbox_.path());
  // A plain file where the inbox folder should be makes List fail, which is answered 500
  // inboxFailed. The file is removed before the checks.
  writeFile(inbox_.path(), "not a folder");
  auto rec = h_.call("GET", "/api/share/in");
  std::filesystem::remove(inbox_.path());
  EXPECT_EQ(rec.Status(), 500u);
  EXPECT_EQ(rec.Body(), errorBody("inboxFailed"));
}

// Items are fetched by image elements, which put the token in the query; removals are not.
TEST_F(ShareInEndpoints, OnlyAnItemsGetTakesTheTokenInTheQuery) {
  auto call = [&](const std::string& method, const std::string& target) {
    boost::beast::http::fields f;
    f.set("Host", "127.0.0.1:0");
    httpd::testing::TestRequest t(method, target + "?token=" + h_.server->Token(), "", std::move(f));
    httpd::Recorder rec;
    h_.server->Handler()(rec, t.req);
    return rec;
  };
  EXPECT_EQ(call("GET", "/api/share/in/" + kSet + "/1").Status(), 200u);
  // With the same query token, removals, the listing and a share-out POST are each 401.
  for (const auto& [method, target] : {std::pair{"DELETE", "/api/share/in/" + kSet + "/1"},
                                std::pair{"DELETE", "/api/share/in/" + kSet},
                                std::pair{"GET", std::string("/api/share/in")},
                                std::pair{"POST", std::string("/api/share/out")}}) {
    EXPECT_EQ(call(method, target).Status(), 401u) << method << " " << target;
  }
}

TEST(ShareUnsupported, WithoutInboxOrHostTheRoutesAnswer409) {
  testing::Harness h;
  // Each of these passes its path and method checks and so reaches the missing-inbox or
  // missing-host answer. This includes DELETE of "bad/1": the inbox check comes before the set id
  // is checked.
  for (auto [method, target] : {std::pair{"GET", "/api/share/in"},
                                std::pair{"DELETE", "/api/share/in/set0000000000000"},
                                std::pair{"GET", "/api/share/in/set0000000000000/1"},
                                std::pair{"DELETE", "/api/share/in/bad/1"},
                                std::pair{"POST", "/api/share/out"}}) {
    auto rec = h.call(method, target, R"({"kind":"text","text":"hi"})");
    EXPECT_EQ(rec.Status(), 409u) << method << " " << target;
    EXPECT_EQ(rec.Body(), errorBody("shareUnsupported")) << method << " " << target;
  }
  // The part count and the method come first.
  EXPECT_EQ(h.call("GET", "/api/share/in/set0000000000000").Status(), 405u);
  // A three-part path is 400 and GET of share-out is 405, even here without an inbox.
  EXPECT_EQ(h.call("DELETE", "/api/share/in/a/b/c").Status(), 400u);
  EXPECT_EQ(h.call("GET", "/api/share/out").Status(), 405u);
}

}  // namespace
}  // namespace server
