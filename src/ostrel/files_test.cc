/*
 * Tests the file relay against a fake appliance. It covers name recognition, query filtering,
 * refusals before traffic, the headers and bodies of small operations, the 1 MiB cap on small
 * bodies, and 48 MiB transfers checked by SHA-256. It also covers the expiry handling for 401 and
 * redirect answers and the wording of failures. Each relay test gets a fresh session in SetUp and
 * inspects the fake's request log and counters.
 */
#include "ostrel/files.h"

#include <algorithm>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "ostrel/bodies.h"
#include "ostrel/relay_test_support.h"
#include "ostrel/test_support.h"
#include "tests/fakes/ostrel/file_pattern.h"

namespace ostrel {
namespace {

using testing::OstrelTest;
using testing::PatternBody;
using testing::Received;
using testing::header;

// A body whose every read fails, used to show that a body failure is worded like a failure to
// reach the appliance.
class FailingBody : public RequestBody {
 public:
  base::Result<size_t> Read(char*, size_t) override {
    return base::Fail("read body: connection reset");
  }
};

class FilesRelayTest : public OstrelTest {
 protected:
  void SetUp() override {
    OstrelTest::SetUp();
    client = makeSession();
  }
  // Passes an empty context and puts the content type last, so most calls can leave it out.
  base::Error relay(std::string_view method, std::string_view name, const Values& query,
                    RequestBody* body, AnswerReceiver& out, std::string_view type = "") {
    return FilesRelay(*client, {}, method, name, query, type, body, out);
  }
  std::unique_ptr<Session> client;
};

TEST(FilesName, OnlyTheFourOperations) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/api/files/read", "read"},     {"/api/files/op", "op"}, {"/api/files/download", "download"},
      {"/api/files/upload", "upload"}, {"/api/files/", ""},     {"/api/files/list", ""},
      {"/api/files/read/x", ""},       {"/api/filesread", ""},  {"/api/media/read", ""},
      {"/api/files/Read", ""},
  };
  // The refused cases cover an empty name, an unknown name, an extra path segment, a missing
  // slash, another prefix, and a different letter case.
  for (const auto& c : cases) EXPECT_EQ(FilesName(c.path), c.name) << c.path;
}

TEST(FilterFilesQuery, KeepsTheFileKeysFirstValuesInKeyOrder) {
  // "sort" is not a file key and is dropped. share keeps only "team", and the slash in the path is
  // escaped as %2F.
  EXPECT_EQ(
      filterFilesQuery({{"path", {"/docs"}}, {"sort", {"name"}}, {"share", {"team", "home"}}}),
      "path=%2Fdocs&share=team");
  // Keys come out in byte order, so "ifAbsent" comes before "ifMtime". An empty value still yields
  // "ifAbsent=", the space in "a b" becomes "+", and "token" and "empty" never pass.
  EXPECT_EQ(filterFilesQuery({{"ifVersion", {"3"}},
                              {"ifMtime", {"9"}},
                              {"ifSize", {"1"}},
                              {"ifAbsent", {""}},
                              {"name", {"a b"}},
                              {"op", {"mkdir"}},
                              {"token", {"secret"}},
                              {"empty", {}}}),
            "ifAbsent=&ifMtime=9&ifSize=1&ifVersion=3&name=a+b&op=mkdir");
  // A file key with an empty value list is dropped like an unknown key, which leaves an empty
  // query.
  EXPECT_EQ(filterFilesQuery({{"path", {}}, {"q", {"x"}}}), "");
}

TEST_F(FilesRelayTest, RefusesOtherMethodsAndNamesBeforeAnyTraffic) {
  struct Case {
    const char* method;
    const char* name;
  } cases[] = {{"POST", "read"}, {"GET", "op"},      {"PUT", "download"}, {"GET", "upload"},
               {"GET", "list"},  {"GET", "../read"}, {"HEAD", "read"},    {"GET", ""}};
  // Each pair fails on its method or its name. "../read" shows that names are compared whole and
  // not resolved as paths.
  for (const auto& c : cases) {
    Received got;
    base::Error e = relay(c.method, c.name, {}, nullptr, got);
    EXPECT_TRUE(e.Is(kFileRequestNotAllowed)) << c.method << " " << c.name << ": " << e.Text();
    EXPECT_EQ(e.Text(), "this file request is not allowed");
    EXPECT_EQ(got.heads, 0);
  }
  // The fake counted no request at all, so the refusal came before any sign-in or relay.
  EXPECT_EQ(fake.counter("requests"), 0);
}

TEST_F(FilesRelayTest, ReadAndOpCarryTheirQueryBodyAndHeaders) {
  Received listing;
  ASSERT_FALSE(relay("GET", "read", {{"path", {"/docs"}}, {"sort", {"size"}}}, nullptr, listing));
  EXPECT_EQ(listing.head.status, 200);
  EXPECT_EQ(listing.head.contentType, "application/json; charset=utf-8");
  EXPECT_EQ(listing.json().at("entries").as_array().size(), 4u);

  std::string json = R"({"content":"new text"})";
  StringBody body(json);
  Received written;
  ASSERT_FALSE(relay("POST", "op", {{"op", {"write"}}, {"path", {"/notes.txt"}}}, &body, written,
                     "application/json"));
  EXPECT_EQ(written.head.status, 200);
  EXPECT_EQ(written.json().at("entry").at("version").as_int64(), 2);

  auto reads = requestsTo("/api/files/read");
  ASSERT_EQ(reads.size(), 1u);
  // The fake serves under a base path that prefixes the relayed URL. "sort" is absent from the
  // query.
  EXPECT_EQ(reads[0].at("url").as_string(), "/nuvro/api/files/read?path=%2Fdocs");
  EXPECT_EQ(header(reads[0], "accept"), "application/json");
  EXPECT_EQ(header(reads[0], "origin"), "https://" + fake.ostrelAuthority());
  EXPECT_EQ(header(reads[0], "user-agent"), "NuvroClient/1.0 (softphone)");
  EXPECT_EQ(header(reads[0], "content-type"), "<none>");
  EXPECT_EQ(header(reads[0], "authorization"), "<none>");
  auto ops = requestsTo("/api/files/op");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].at("url").as_string(), "/nuvro/api/files/op?op=write&path=%2Fnotes.txt");
  EXPECT_EQ(ops[0].at("body").as_string(), json);
  EXPECT_EQ(header(ops[0], "content-type"), "application/json");
}

// A small body is sent up to 1 MiB; the rest stays unread and unsent.
TEST_F(FilesRelayTest, OpSendsAtMostOneMebibyte) {
  // 1 MiB plus 5000 bytes with a known length. Only 1048576 bytes reach the fake, which refuses
  // the cut body with 400. The relay passes that status on without an error.
  PatternBody body((1 << 20) + 5000, true);
  Received got;
  ASSERT_FALSE(relay("POST", "op", {{"op", {"write"}}, {"path", {"/big.txt"}}}, &body, got));
  EXPECT_EQ(got.head.status, 400) << "not JSON: the fake refuses it";
  auto ops = requestsTo("/api/files/op");
  ASSERT_EQ(ops.size(), 1u);
  // No content type was given, so the relay sent the default.
  EXPECT_EQ(header(ops[0], "content-type"), "application/octet-stream");
  EXPECT_EQ(header(ops[0], "content-length"), "1048576");
}

TEST_F(FilesRelayTest, FailedPreconditionsPassOnWithTheCurrentEntry) {
  std::string json = R"({"content":"x"})";
  StringBody body(json);
  Received got;
  ASSERT_FALSE(relay("POST", "op",
                     {{"op", {"write"}}, {"path", {"/notes.txt"}}, {"ifVersion", {"7"}}}, &body,
                     got));
  // The 412 answer reaches the receiver as an answer, not as a relay error, and carries the
  // server's current entry.
  EXPECT_EQ(got.head.status, 412);
  EXPECT_EQ(got.json().at("current").at("version").as_int64(), 1);
  EXPECT_EQ(fake.counter("filePreconditionFailures"), 1);
}

TEST_F(FilesRelayTest, DownloadKeepsTheServersTypeAndDisposition) {
  // The fake is set to answer downloads with its own type and disposition, which must reach the
  // receiver unchanged.
  fake.setModes(
      R"({"files":{"contentType":"text/html","disposition":"inline; filename=\"page.html\""}})");
  Received got;
  ASSERT_FALSE(relay("GET", "download", {{"path", {"/docs/page.html"}}}, nullptr, got));
  EXPECT_EQ(got.heads, 1);
  EXPECT_EQ(got.head.status, 200);
  EXPECT_EQ(got.head.contentType, "text/html");
  EXPECT_EQ(got.head.disposition, "inline; filename=\"page.html\"");
  EXPECT_EQ(got.text.rfind("<!doctype html>", 0), 0u);
  auto downloads = requestsTo("/api/files/download");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(header(downloads[0], "accept"), "*/*");
}

// Large transfers stream: the body passes in bounded pieces, every byte intact, whether the
// upload's length is known (Content-Length) or not (sent as it comes).
TEST_F(FilesRelayTest, LargeTransfersStreamEveryByte) {
  // 48 << 20 is 50331648 bytes. The generated share serves a pattern of the size named in the
  // path, and patternSHA256 gives that pattern's expected hash.
  constexpr uint64_t kSize = 48ull << 20;
  const std::string want = fakes::patternSHA256(kSize);
  Received download;
  ASSERT_FALSE(relay("GET", "download",
                     {{"share", {"generated"}}, {"path", {"/" + std::to_string(kSize)}}}, nullptr,
                     download));
  EXPECT_EQ(download.size, kSize);
  EXPECT_EQ(download.hash.hex(), want);
  // No piece handed to the receiver exceeds 512 KiB, which shows the download was passed on in
  // pieces.
  EXPECT_LE(download.largestPiece, size_t{512} << 10);

  // known=true lets the upload send Content-Length. false leaves the length unknown, so the body
  // goes as it comes, without that header.
  for (bool known : {true, false}) {
    PatternBody body(kSize, known);
    Received got;
    std::string name = known ? "sized.bin" : "streamed.bin";
    ASSERT_FALSE(relay("POST", "upload", {{"path", {"/docs"}}, {"name", {name}}}, &body, got));
    ASSERT_EQ(got.head.status, 200) << got.text;
    EXPECT_EQ(got.json().at("entry").at("size").as_int64(), static_cast<int64_t>(kSize));
    EXPECT_EQ(got.json().at("entry").at("sha256").as_string(), want) << name;
  }
  auto uploads = requestsTo("/api/files/upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(header(uploads[0], "content-length"), std::to_string(kSize));
  EXPECT_EQ(header(uploads[0], "content-type"), "application/octet-stream");
  EXPECT_EQ(header(uploads[1], "content-length"), "<none>");
}

// One way the fake can signal an expired session, paired with the status the caller then sees for
// a streamed request.
struct Expiry {
  const char* answer;  // how the fake answers an expired session: "401" or "redirect"
  int status;
};

class FilesExpiry : public FilesRelayTest, public ::testing::WithParamInterface<Expiry> {};

// A small request is sent again after a new sign-in, and the caller sees the second answer
// only; a streamed one is not (its body cannot be read twice): its answer reaches the caller
// as it is, and the next call signs in first.
TEST_P(FilesExpiry, SmallRequestsRepeatStreamedOnesPassTheAnswerOn) {
  // The warm-up read signs in once, with the fake set to answer expiry in the chosen form.
  fake.setModes(std::string(R"({"expiredAs":")") + GetParam().answer + R"("})");
  Received warmUp;
  ASSERT_FALSE(relay("GET", "read", {}, nullptr, warmUp));
  ASSERT_EQ(fake.counter("loginsOK"), 1);

  // The fake answers the next request as if the session had expired.
  fake.setModes(R"({"expireNext":1})");
  std::string json = R"({"content":"again"})";
  StringBody small(json);
  Received op;
  ASSERT_FALSE(relay("POST", "op", {{"op", {"write"}}, {"path", {"/notes.txt"}}}, &small, op));
  EXPECT_EQ(op.heads, 1);
  EXPECT_EQ(op.head.status, 200);
  EXPECT_EQ(fake.counter("loginsOK"), 2);
  // The op reached the fake twice, the second time after a fresh sign-in and with the same body.
  // The caller saw only one head, with status 200.
  EXPECT_EQ(requestsTo("/api/files/op").size(), 2u);
  EXPECT_EQ(requestsTo("/api/files/op")[1].at("body").as_string(), json);

  for (const char* name : {"upload", "download"}) {
    fake.setModes(R"({"expireNext":1})");
    const int64_t logins = fake.counter("loginsOK");
    // A 3 MiB body; the download passes null instead.
    PatternBody body(3 << 20, true);
    Received streamed;
    bool upload = std::string(name) == "upload";
    ASSERT_FALSE(relay(upload ? "POST" : "GET", name,
                       {{"path", {upload ? "/docs" : "/notes.txt"}}, {"name", {"up.bin"}}},
                       upload ? &body : nullptr, streamed));
    // A streamed request is not repeated, so the expiry answer itself (401 or 302) reaches the
    // caller, and no sign-in happens yet.
    EXPECT_EQ(streamed.head.status, GetParam().status) << name;
    EXPECT_EQ(requestsTo(std::string("/api/files/") + name).size(), 1u)
        << name << " is not sent again";
    EXPECT_EQ(fake.counter("loginsOK"), logins) << name;

    Received next;
    ASSERT_FALSE(relay("GET", "read", {}, nullptr, next));
    EXPECT_EQ(next.head.status, 200);
    // The following read signs in first, because the streamed relay marked the session expired.
    EXPECT_EQ(fake.counter("loginsOK"), logins + 1)
        << "after " << name << " the session was marked expired";
    // Clears the fake's log so that requestsTo counts only the next loop turn's requests.
    fake.control("DELETE", "/log");
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, FilesExpiry,
                         ::testing::Values(Expiry{"401", 401}, Expiry{"redirect", 302}),
                         [](const auto& info) { return std::string("as") + info.param.answer; });

TEST_F(FilesRelayTest, FailuresOnTheWayAreWordedByWhereTheyHappened) {
  FailingBody broken;
  Received got;
  // The body's read failure gets the authority prefix, just like a network failure.
  base::Error e = relay("POST", "upload", {{"path", {"/docs"}}, {"name", {"x.bin"}}}, &broken, got);
  EXPECT_EQ(e.Text(), "cannot reach the appliance at " + fake.ostrelAuthority() +
                          ": read body: connection reset");

  // The caller's own failure comes back as it is.
  class Refusing : public Received {
    // Fails on the first body piece after the head was delivered; that error must come back
    // unwrapped.
    base::Error Body(std::string_view) override { return base::Error("write: broken pipe"); }
  } refusing;
  // A 10000000-byte generated file, large enough to reach the receiver's Body.
  e = relay("GET", "download", {{"share", {"generated"}}, {"path", {"/10000000"}}}, nullptr,
            refusing);
  EXPECT_EQ(e.Text(), "write: broken pipe");
  EXPECT_EQ(refusing.heads, 1);
}

}  // namespace
}  // namespace ostrel
