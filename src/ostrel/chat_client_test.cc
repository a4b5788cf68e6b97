/*
 * Tests ChatClient against the fake Ostrel server and its chat server. They cover how
 * configuration answers are rewritten for the interface and which requests are refused before any
 * traffic. They also cover how the token is fetched, shared and replaced, and how a redirect
 * brings new sign-ins. Finally they check that media streams both ways and that uploads stop at
 * the cap. Forced answers make the fake return a fixed status, type and body for a path.
 */
#include "ostrel/chat_client.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "ostrel/bodies.h"
#include "ostrel/chat_route.h"
#include "ostrel/relay_test_support.h"
#include "ostrel/test_support.h"
#include "tests/fakes/ostrel/file_pattern.h"

namespace ostrel {
namespace {

using testing::header;
using testing::OstrelTest;
using testing::PatternBody;
using testing::Received;

constexpr const char* kConfigPath = "/api/system/chat/config";

class ChatClientTest : public OstrelTest {
 protected:
  // Each test gets a fresh session with a chat client on it, so no token is held at the start.
  void SetUp() override {
    OstrelTest::SetUp();
    session = makeSession();
    chat = std::make_unique<ChatClient>(*session);
  }

  // The fake answers path (under the base path) as given, whatever its route would do.
  void answer(const std::string& path, int status, const std::string& body,
              const std::string& contentType = "application/json") {
    // The map keeps every forced path, and each call sends the map whole, so earlier forced
    // answers stay in force.
    boost::json::object forced{{"status", status}, {"contentType", contentType}, {"body", body}};
    answers[path] = forced;
    fake.setModes(boost::json::serialize(boost::json::object{{"answers", answers}}));
  }
  // basePath "/nuvro/chat" is what the client must keep from the interface.
  void configWithToken(const std::string& token) {
    answer(kConfigPath, 200,
           R"({"configured":true,"userId":"@alice:x","basePath":"/nuvro/chat","accessToken":")" +
               token + R"("})");
  }

  base::Error relay(std::string_view method, std::string_view path, const Values& query,
                    RequestBody* body, AnswerReceiver& out, std::string_view type = "") {
    // The argument order differs from Relay: the content type comes last, with an empty default.
    return chat->Relay({}, method, path, query, type, body, out);
  }

  boost::json::object answers;
  std::unique_ptr<Session> session;
  std::unique_ptr<ChatClient> chat;
};

TEST_F(ChatClientTest, TheConfigurationKeepsTheTokenAndPointsAtTheLocalRelay) {
  // Both spellings of the token's name and the upstream basePath vanish. The kept members hold
  // their order, and basePath comes last.
  answer(kConfigPath, 200,
         R"({"configured":true,"accessToken":"tok-1","userId":"@alice:x","ACCESSTOKEN":"t",)"
         R"("basePath":"/nuvro/chat","maxAttachmentBytes":5})");
  auto got = chat->Config({});
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body,
            R"({"configured":true,"userId":"@alice:x","maxAttachmentBytes":5,"basePath":"/api/chat"})");

  // Not-found, non-object and unparsable answers all become the not-configured body; other failing
  // statuses become errors.
  struct Case {
    int status;
    std::string body;
    std::string want;  // the answer's body, or the error's text
  } cases[] = {
      {404, R"({"error":"no chat"})", R"({"configured":false})"},
      {200, R"([{"configured":true}])", R"({"configured":false})"},
      {200, "not json", R"({"configured":false})"},
      {500, R"({"error":"down"})", "the appliance did not answer about chat (HTTP 500)"},
      {403, "{}", "the appliance did not answer about chat (HTTP 403)"},
  };
  for (const auto& c : cases) {
    answer(kConfigPath, c.status, c.body);
    auto a = chat->Config({});
    EXPECT_EQ(a ? a->body : a.error().Text(), c.want) << c.status << " " << c.body;
  }
}

TEST_F(ChatClientTest, ProvisioningPassesTheAnswerOnWithoutTheToken) {
  // Provision answers with a token that the relay then uses without reading the configuration.
  answer(kConfigPath, 200, R"({"ok":true,"accessToken":"tok-p","created":["@bob:x"]})");
  auto got = chat->Provision({}, R"({"userIds":["@bob:x"]})");
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(got->body, R"({"ok":true,"created":["@bob:x"],"basePath":"/api/chat"})");
  auto posts = requestsTo(kConfigPath);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].at("method").as_string(), "POST");
  EXPECT_EQ(posts[0].at("body").as_string(), R"({"userIds":["@bob:x"]})");

  // The token that came is the one the relay uses, with no other read of the configuration.
  answer("/chat/_matrix/client/v3/createRoom", 200, R"({"room_id":"!n:x"})");
  Received created;
  std::string body = "{}";
  StringBody sent(body);
  ASSERT_FALSE(relay("POST", "/_matrix/client/v3/createRoom", {}, &sent, created));
  auto creates = requestsTo("/chat/_matrix/client/v3/createRoom");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(header(creates[0], "authorization"), "Bearer tok-p");
  // Still only the one POST: the relay made no read of the configuration.
  EXPECT_EQ(requestsTo(kConfigPath).size(), 1u);

  // A failing status comes back as an answer, not an error, with its body untouched.
  answer(kConfigPath, 500, R"({"error":"down"})");
  auto failed = chat->Provision({}, "{}");
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body, R"({"error":"down"})");
}

TEST_F(ChatClientTest, RelaysWithTheTokenTheEscapedPathAndTheRoutesQuery) {
  configWithToken("tok-1");
  const std::string room = "/_matrix/client/v3/rooms/!abc%3Aexample.org/messages";
  answer("/chat" + room, 200, R"({"chunk":[]})", "application/json");
  // Run twice to show that the token is fetched only once.
  for (int i = 0; i < 2; ++i) {
    Received got;
    // access_token is dropped, limit keeps only its first value and dir passes, which gives
    // ?dir=b&limit=20.
    ASSERT_FALSE(relay("GET", room,
                       {{"dir", {"b"}}, {"limit", {"20", "5"}}, {"access_token", {"x"}}}, nullptr,
                       got));
    EXPECT_EQ(got.head.status, 200);
    EXPECT_EQ(got.head.contentType, "application/json");
    EXPECT_EQ(got.text, R"({"chunk":[]})");
  }
  auto sent = requestsTo("/chat" + room);
  ASSERT_EQ(sent.size(), 2u);
  // The URL the fake saw starts at the base path, and the room id keeps its %3A escape.
  EXPECT_EQ(sent[0].at("url").as_string(), "/nuvro/chat" + room + "?dir=b&limit=20");
  EXPECT_EQ(header(sent[0], "authorization"), "Bearer tok-1");
  EXPECT_EQ(header(sent[0], "accept"), "application/json");
  EXPECT_EQ(header(sent[0], "user-agent"), "NuvroClient/1.0 (softphone)");
  // A GET without a body sends no Content-Type.
  EXPECT_EQ(header(sent[0], "content-type"), "<none>");
  EXPECT_EQ(requestsTo(kConfigPath).size(), 1u) << "the token is fetched once";

  // A request with a body sends JSON, at most 1 MiB of it.
  const std::string send = "/_matrix/client/v3/rooms/!abc:example.org/send/m.room.message/t1";
  answer("/chat" + send, 200, R"({"event_id":"$e"})");
  PatternBody big((1 << 20) + 100, true);
  Received sentOne;
  // The caller's text/plain is replaced by application/json. Of the 1 MiB + 100 bytes, only
  // 1048576 are sent.
  ASSERT_FALSE(relay("PUT", send, {}, &big, sentOne, "text/plain"));
  auto puts = requestsTo("/chat" + send);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(header(puts[0], "content-type"), "application/json");
  EXPECT_EQ(header(puts[0], "content-length"), "1048576");
}

TEST_F(ChatClientTest, RefusalsComeBeforeAnyTraffic) {
  configWithToken("tok-1");
  // This pusher asks to notify a URL on another host than the push gateway.
  const std::string otherGateway =
      R"({"app_id":"it.tesvan.nuvro.client.android","pushkey":"k","kind":"http",)"
      R"("data":{"url":"https://evil.example/_matrix/push/v1/notify","format":"event_id_only"}})";
  StringBody pusher(otherGateway);
  Received got;
  base::Error e = relay("POST", "/_matrix/client/v3/pushers/set", {}, &pusher, got);
  EXPECT_TRUE(e.Is(kChatRequestNotAllowed));
  EXPECT_EQ(e.Text(), "this chat request is not allowed: a pusher for another gateway");
  // DELETE is not an allowed method on sync.
  e = relay("DELETE", "/_matrix/client/v3/sync", {}, nullptr, got);
  EXPECT_EQ(e.Text(), "this chat request is not allowed: method DELETE");
  EXPECT_EQ(got.heads, 0);
  // No request reached the fake, not even a read of the configuration.
  EXPECT_EQ(fake.counter("requests"), 0);
}

TEST_F(ChatClientTest, WithoutAChatAccountNothingIsRelayed) {
  answer(kConfigPath, 404, "{}");
  Received got;
  // The 404 becomes Config's made-up 200 without a token, so the error carries HTTP 200.
  base::Error e = relay("GET", "/_matrix/client/v3/sync", {}, nullptr, got);
  EXPECT_EQ(e.Text(), "the appliance has no chat account for this user (HTTP 200)");
  EXPECT_TRUE(requestsTo("/chat/_matrix/client/v3/sync").empty());

  // A configuration without a token takes back the one held.
  configWithToken("tok-1");
  answer("/chat/_matrix/client/v3/sync", 200, "{}");
  ASSERT_FALSE(relay("GET", "/_matrix/client/v3/sync", {}, nullptr, got));
  // A whole configuration without a token clears the held one, so the next relay reads it again
  // and finds none.
  answer(kConfigPath, 200, R"({"configured":false})");
  ASSERT_TRUE(chat->Config({}).has_value());
  e = relay("GET", "/_matrix/client/v3/sync", {}, nullptr, got);
  EXPECT_EQ(e.Text(), "the appliance has no chat account for this user (HTTP 200)");
  EXPECT_EQ(requestsTo("/chat/_matrix/client/v3/sync").size(), 1u);
}

// A refused token is replaced once; an upload is never sent twice.
TEST_F(ChatClientTest, ARefusedTokenIsReplacedOnce) {
  configWithToken("tok-1");
  const std::string sync = "/_matrix/client/v3/sync";
  answer("/chat" + sync, 401, R"({"errcode":"M_UNKNOWN_TOKEN","error":"stale"})");
  Received got;
  // The first 401 marks tok-1 as failed and brings a new read, so there are two reads of the
  // configuration and two sends. The second 401 reaches the receiver as its only head.
  ASSERT_FALSE(relay("GET", sync, {}, nullptr, got));
  EXPECT_EQ(got.heads, 1);
  EXPECT_EQ(got.head.status, 401) << "the second refusal passes on";
  EXPECT_EQ(requestsTo("/chat" + sync).size(), 2u);
  EXPECT_EQ(requestsTo(kConfigPath).size(), 2u);

  // Clearing the log restarts the request counts for the upload part.
  fake.control("DELETE", "/log");
  answer("/chat/_matrix/media/v3/upload", 401, R"({"errcode":"M_UNKNOWN_TOKEN"})");
  std::string bytes = "picture";
  StringBody body(bytes);
  Received uploaded;
  ASSERT_FALSE(relay("POST", "/_matrix/media/v3/upload", {{"filename", {"a.png"}}}, &body,
                     uploaded, "image/png"));
  EXPECT_EQ(uploaded.head.status, 401);
  EXPECT_EQ(requestsTo("/chat/_matrix/media/v3/upload").size(), 1u);
  // There is no read of the configuration: the held token is reused, and the upload's 401 is not
  // retried.
  EXPECT_EQ(requestsTo(kConfigPath).size(), 0u);
}

// The Ostrel server says that its session expired with a redirect: one new sign-in and one
// repeat, except for an upload, whose next request signs in first.
TEST_F(ChatClientTest, ARedirectSignsInAgainOnce) {
  configWithToken("tok-1");
  const std::string sync = "/_matrix/client/v3/sync";
  Received warmUp;
  answer("/chat" + sync, 200, "{}");
  // The warm-up signs in once and leaves a token held.
  ASSERT_FALSE(relay("GET", sync, {}, nullptr, warmUp));
  ASSERT_EQ(fake.counter("loginsOK"), 1);

  answer("/chat" + sync, 302, "", "text/html");
  Received got;
  // Both sends get 302. The first expires the session and the request repeats after a new sign-in;
  // the second also expires it and is passed on.
  ASSERT_FALSE(relay("GET", sync, {}, nullptr, got));
  EXPECT_EQ(got.heads, 1);
  EXPECT_EQ(got.head.status, 302);
  EXPECT_EQ(requestsTo("/chat" + sync).size(), 3u);
  EXPECT_EQ(fake.counter("loginsOK"), 2);

  answer("/chat/_matrix/media/v3/upload", 302, "", "text/html");
  std::string bytes = "picture";
  StringBody body(bytes);
  Received uploaded;
  // The upload signs in first, since the previous 302 expired the session. Its own 302 passes on
  // at once but still marks the session expired.
  ASSERT_FALSE(relay("POST", "/_matrix/media/v3/upload", {}, &body, uploaded));
  EXPECT_EQ(uploaded.head.status, 302);
  EXPECT_EQ(requestsTo("/chat/_matrix/media/v3/upload").size(), 1u);
  EXPECT_EQ(fake.counter("loginsOK"), 3) << "the second redirect marked the session expired";
  answer("/chat" + sync, 200, "{}");
  // The upload's redirect expired the session, so this sync signs in before sending.
  ASSERT_FALSE(relay("GET", sync, {}, nullptr, got));
  EXPECT_EQ(fake.counter("loginsOK"), 4) << "after the upload the session was marked expired";
}

// Against the fake's chat server, whose tokens turn stale when it hands out new ones.
TEST_F(ChatClientTest, AStaleTokenIsReplacedOnceForEveryoneWaiting) {
  Received first;
  // This first relay fetches the token. timeout=0 keeps the sync from waiting for events.
  ASSERT_FALSE(relay("GET", "/_matrix/client/v3/sync", {{"timeout", {"0"}}}, nullptr, first));
  ASSERT_EQ(first.head.status, 200) << first.text;
  // Rotation makes the held token stale, so sends that use it are refused.
  const std::string fresh = fake.rotateChatToken("alice");

  constexpr int kTasks = 8;
  std::vector<std::thread> tasks;
  tasks.reserve(kTasks);
  std::vector<Received> got(kTasks);
  // Each thread writes only its own slot in got and errors.
  std::vector<base::Error> errors(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    tasks.emplace_back([&, i] {
      errors[i] = relay("GET", "/_matrix/client/v3/sync", {{"timeout", {"0"}}}, nullptr, got[i]);
    });
  }
  for (auto& t : tasks) t.join();
  for (int i = 0; i < kTasks; ++i) {
    EXPECT_FALSE(errors[i]) << errors[i].Text();
    EXPECT_EQ(got[i].heads, 1);
    EXPECT_EQ(got[i].head.status, 200) << got[i].text;
  }
  // Under chatMu_, the waiters reuse the one fresh token instead of each reading the
  // configuration: one first read, plus one more.
  EXPECT_EQ(fake.counter("chatConfigReads"), 2) << "one fetch for all who waited";
  auto paths = fake.chatPaths();
  // The last chat request used the fresh token.
  EXPECT_EQ(std::string(paths.back().at("token").as_string()), fresh);
}

// A token belongs to the session it came with: new settings or a sign-out drop it.
TEST_F(ChatClientTest, ANewSessionFetchesItsOwnToken) {
  auto sync = [&] {
    Received got;
    EXPECT_FALSE(relay("GET", "/_matrix/client/v3/sync", {{"timeout", {"0"}}}, nullptr, got));
    EXPECT_EQ(got.head.status, 200) << got.text;
  };
  sync();
  sync();
  EXPECT_EQ(fake.counter("chatConfigReads"), 1);
  Settings moved = settings();
  // Changing PBX reconfigures the session, which drops the token held for the old transport.
  moved.PBX = "127.0.0.1:1";
  session->Configure(moved);
  sync();
  EXPECT_EQ(fake.counter("chatConfigReads"), 2);
  // Signing out also leaves no token for the next connection.
  session->SignOut();
  sync();
  EXPECT_EQ(fake.counter("chatConfigReads"), 3);
}

TEST_F(ChatClientTest, MediaStreamBothWaysWithTheirTypes) {
  // 48 MiB, compared by size and SHA-256 after the round trip.
  constexpr uint64_t kSize = 48ull << 20;
  const std::string want = fakes::patternSHA256(kSize);
  PatternBody body(kSize, false);
  Received uploaded;
  ASSERT_FALSE(relay("POST", "/_matrix/media/v3/upload", {{"filename", {"clip.webm"}}}, &body,
                     uploaded, " video/webm "));
  ASSERT_EQ(uploaded.head.status, 200) << uploaded.text;
  std::string uri(uploaded.json().at("content_uri").as_string());
  ASSERT_TRUE(uri.starts_with("mxc://"));
  std::string serverAndId = uri.substr(6);

  Received downloaded;
  ASSERT_FALSE(relay("GET", "/_matrix/client/v1/media/download/" + serverAndId, {}, nullptr,
                     downloaded));
  EXPECT_EQ(downloaded.head.status, 200);
  EXPECT_EQ(downloaded.head.contentType, "video/webm");
  EXPECT_EQ(downloaded.size, kSize);
  EXPECT_EQ(downloaded.hash.hex(), want);
  // The receiver got the download in pieces of at most 512 KiB, never all at once.
  EXPECT_LE(downloaded.largestPiece, size_t{512} << 10);
  auto paths = fake.chatPaths();
  auto upload = std::find_if(paths.begin(), paths.end(), [](const auto& p) {
    return p.at("method").as_string() == "POST";
  });
  ASSERT_NE(upload, paths.end());
  EXPECT_EQ(upload->at("target").as_string(), "/nuvro/chat/_matrix/media/v3/upload?filename=clip.webm");
  EXPECT_EQ(upload->at("contentType").as_string(), "video/webm");
}

TEST_F(ChatClientTest, AnUploadStopsAtItsCap) {
  // One byte past the 512 MiB cap.
  PatternBody over((uint64_t{512} << 20) + 1, false);
  Received got;
  base::Error e = relay("POST", "/_matrix/media/v3/upload", {{"filename", {"big.bin"}}}, &over,
                        got);
  // The cap fails while the request is being sent, so the error is wrapped as not reaching the
  // chat service, and no head reached the receiver.
  EXPECT_EQ(e.Text(), "cannot reach the chat service at " + fake.ostrelAuthority() +
                          ": attachment is larger than 536870912 bytes");
  EXPECT_EQ(got.heads, 0);
}

}  // namespace
}  // namespace ostrel
