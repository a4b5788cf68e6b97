/*
 * Tests the file and media relay of the local server against a fake Ostrel server. The tests cover
 * the Content-Disposition it rewrites, the requests it refuses before any upstream call, where it
 * accepts the token, and the headers every download carries. They also cover how it behaves when
 * the upstream is gone or either side stops mid-transfer. Most tests call the handler in-process
 * through the fixture's call helper. The streaming tests use real sockets and check large bodies
 * by size and SHA-256. The fake's generated share serves a file whose size is its path, which is
 * how large bodies are requested.
 */
#include <curl/curl.h>

#include <chrono>
#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "httpd/test_client.h"
#include "server/attachment.h"
#include "server/stream_test_client.h"
#include "server/test_harness.h"
#include "tests/fakes/ostrel/fake_ostrel.h"
#include "tests/fakes/ostrel/file_pattern.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using testing::stream;

TEST(AttachmentDisposition, AlwaysAnAttachmentWithTheNameKeptSafely) {
  struct Case {
    const char* upstream;
    const char* want;
  } cases[] = {
      {"inline; filename=\"page.html\"", "attachment; filename=\"page.html\""},
      {"attachment; filename=report.txt", "attachment; filename=\"report.txt\""},
      {"inline", "attachment"},
      {"", "attachment"},
      {"attachment; filename=\"\"", "attachment"},
      {"not a ; disposition = =", "attachment"},
      {"attachment; filename*=UTF-8''R%C3%A9sum%C3%A9%20%E2%82%AC.txt",
       "attachment; filename=\"R_sum_ _.txt\"; filename*=UTF-8''R%C3%A9sum%C3%A9%20%E2%82%AC.txt"},
      {"attachment; filename=\"fallback.txt\"; filename*=UTF-8''%E2%82%AC.txt",
       "attachment; filename=\"_.txt\"; filename*=UTF-8''%E2%82%AC.txt"},
      {R"(attachment; filename="say \"hi\" 100%.txt")",
       "attachment; filename=\"say _hi_ 100_.txt\"; filename*=UTF-8''say%20%22hi%22%20100%25.txt"},
      {"attachment; filename=\"a/b.txt\"",
       "attachment; filename=\"a_b.txt\"; filename*=UTF-8''a%2Fb.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(attachmentDisposition(c.upstream), c.want) << c.upstream;
}

// The server with a fake Ostrel server behind it, and alice's password stored.
class FilesEndpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fake_->startError()) << fake_->startError().Text();
    // Points the harness at the fake's address; a fake that failed to start has already stopped
    // the test on the line above.
    h_.useOstrel(fake_->ostrelAuthority());
  }

  // A request as the web view makes it: the token in the header, in the query, or neither.
  enum class Token { header, query, none };
  httpd::Recorder call(const std::string& method, std::string target, Token token = Token::header,
                       const std::string& body = "") {
    // The Host names the loopback address. The token goes either in a Bearer header or in a token
    // query parameter, joined with ? or & depending on whether the target already has a query.
    boost::beast::http::fields f;
    f.set("Host", "127.0.0.1:0");
    if (token == Token::header) f.set("Authorization", "Bearer " + h_.server->Token());
    if (token == Token::query)
      target += (target.find('?') == std::string::npos ? "?" : "&") + std::string("token=") +
                h_.server->Token();
    httpd::testing::TestRequest t(method, target, body, std::move(f));
    httpd::Recorder rec;
    h_.server->Handler()(rec, t.req);
    return rec;
  }

  testing::Harness h_;
  // Held in an optional so that a test can destroy the fake partway through and leave the server
  // unreachable.
  std::optional<fakes::FakeOstrel> fake_{std::in_place};
};

TEST_F(FilesEndpoints, AnswersOfTheRelayAndItsRefusals) {
  struct Case {
    const char* method;
    const char* target;
    unsigned status;
    const char* body;  // the whole body, or only its start for "..."
  } cases[] = {
      {"GET", "/api/files/list", 404, "{\"error\":\"unknown file endpoint\"}\n"},
      {"GET", "/api/files/", 404, "{\"error\":\"unknown file endpoint\"}\n"},
      {"POST", "/api/files/read", 403, "{\"error\":\"this file request is not allowed\"}\n"},
      {"GET", "/api/files/op", 403, "{\"error\":\"this file request is not allowed\"}\n"},
      {"GET", "/api/media/", 404, "{\"error\":\"no media path in this build\"}\n"},
      {"POST", "/api/media/camera/1", 404, "{\"error\":\"no media path in this build\"}\n"},
      {"GET", "/api/files/read?path=%2Fteam-plan&share=nope", 404, "{\"error\":\"noShare\"}"},
      {"GET", "/api/files/read?path=%2Fdocs", 200, "{\"share\":\"home\",\"path\":\"/docs\"..."},
  };
  // Every answer here, refusal or relay, is uncached JSON and never an attachment.
  for (const auto& c : cases) {
    auto rec = call(c.method, c.target);
    EXPECT_EQ(rec.Status(), c.status) << c.method << " " << c.target;
    std::string body = c.body;
    // The successful read's body is matched only by its start, since the rest is whatever the fake
    // answers.
    if (body.ends_with("...")) {
      EXPECT_EQ(rec.Body().rfind(body.substr(0, body.size() - 3), 0), 0u) << rec.Body();
    } else {
      EXPECT_EQ(rec.Body(), body) << c.target;
    }
    EXPECT_EQ(rec.HeaderValue("Content-Type"), "application/json; charset=utf-8") << c.target;
    EXPECT_EQ(rec.HeaderValue("Cache-Control"), "no-store") << c.target;
    EXPECT_EQ(rec.HeaderValue("Content-Disposition"), "") << c.target;
  }
  EXPECT_EQ(call("GET", "/api/files/read?path=%2Fdocs").HeaderValue("X-Content-Type-Options"),
            "nosniff");
  // Three reads reach the fake: the noShare case, whose error is relayed, the /docs read, and the
  // call just above. The unknown-endpoint 404s, the 403s and the media refusals send nothing
  // upstream.
  EXPECT_EQ(fake_->counter("fileReads"), 3) << "refusals send nothing";
}

TEST_F(FilesEndpoints, DownloadsTakeTheTokenInTheQuery) {
  // Only downloads accept the token in the query. The loop checks that a download without a token,
  // a read with a query token and a media path with a query token each answer 401.
  auto rec = call("GET", "/api/files/download?path=%2Fnotes.txt", Token::query);
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.Body(), "first note\n");
  for (auto [target, token] : {std::pair{"/api/files/download?path=%2Fnotes.txt", Token::none},
                               std::pair{"/api/files/read?path=%2Fnotes.txt", Token::query},
                               std::pair{"/api/media/x", Token::query}}) {
    auto refused = call("GET", target, token);
    EXPECT_EQ(refused.Status(), 401u) << target;
    EXPECT_EQ(refused.Body(), "{\"error\":\"unauthorized\"}\n") << target;
  }
}

// A file from a share never renders on the token's origin: whatever the server says, a
// download is an attachment under a sandbox, and its type is not sniffed.
TEST_F(FilesEndpoints, DownloadsAreAlwaysSandboxedAttachments) {
  struct Case {
    const char* modes;
    const char* path;
    const char* type;
    const char* disposition;
  } cases[] = {
      {R"({"contentType":"text/html","disposition":"inline; filename=\"page.html\""})",
       "%2Fdocs%2Fpage.html", "text/html", "attachment; filename=\"page.html\""},
      {R"({"contentType":"image/svg+xml","disposition":"inline"})", "%2Fdocs%2Flogo.svg",
       "image/svg+xml", "attachment"},
      {R"({"contentType":"","disposition":null})", "%2Fdocs%2FR%C3%A9sum%C3%A9%20%E2%82%AC.txt",
       "text/plain; charset=utf-8",
       "attachment; filename=\"R_sum_ _.txt\"; filename*=UTF-8''R%C3%A9sum%C3%A9%20%E2%82%AC.txt"},
      {R"({"contentType":"","disposition":""})", "%2Fdocs%2Flogo.svg", "image/svg+xml",
       "attachment"},
  };
  // An empty content type is replaced by one that follows the file name's extension. A null
  // disposition takes its name from the path, while an empty one gives a bare attachment.
  for (const auto& c : cases) {
    // Sets the content type and disposition the fake returns for the next download.
    fake_->setModes(std::string(R"({"files":)") + c.modes + "}");
    auto rec = call("GET", std::string("/api/files/download?path=") + c.path);
    EXPECT_EQ(rec.Status(), 200u) << c.path;
    EXPECT_EQ(rec.HeaderValue("Content-Type"), c.type) << c.path;
    EXPECT_EQ(rec.HeaderValue("Content-Disposition"), c.disposition) << c.path;
    EXPECT_EQ(rec.HeaderValue("Content-Security-Policy"), "sandbox") << c.path;
    EXPECT_EQ(rec.HeaderValue("X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_EQ(rec.HeaderValue("Cache-Control"), "no-store") << c.path;
  }
  // A 404 download still carries the attachment disposition.
  auto missing = call("GET", "/api/files/download?path=%2Fnone.txt");
  EXPECT_EQ(missing.Status(), 404u);
  EXPECT_EQ(missing.HeaderValue("Content-Disposition"), "attachment") << "every download answer";
}

TEST_F(FilesEndpoints, AServerThatCannotBeReachedIs502) {
  // A first successful read shows the credentials work, so the later 502 can only come from
  // reachability.
  ASSERT_EQ(call("GET", "/api/files/read").Status(), 200u);  // signed in
  const std::string authority = fake_->ostrelAuthority();
  // Destroying the fake closes its listener.
  fake_.reset();
  auto rec = call("GET", "/api/files/read");
  EXPECT_EQ(rec.Status(), 502u);
  EXPECT_EQ(rec.Body().rfind("{\"error\":\"cannot reach the appliance at " + authority + ": ", 0),
            0u)
      << rec.Body();
}

// A relayed body that breaks after its head went out ends the reply as incomplete.
TEST_F(FilesEndpoints, ABodyThatBreaksCutsTheReplyShort) {
  class Interrupting : public httpd::Recorder {
   public:
    explicit Interrupting(std::stop_source& stop) : stop_(stop) {}
    base::Error Write(std::string_view data) override {
      // Stops the request on its first write, as if the interface went away once the head was out.
      stop_.request_stop();  // the interface goes away
      return Recorder::Write(data);
    }

   private:
    std::stop_source& stop_;
  };
  boost::beast::http::fields f;
  f.set("Host", "127.0.0.1:0");
  f.set("Authorization", "Bearer " + h_.server->Token());
  // The generated share serves a file as large as its path, here 1,000,000,000 bytes.
  httpd::testing::TestRequest t("GET", "/api/files/download?share=generated&path=%2F1000000000", "",
                                std::move(f));
  Interrupting rec(t.req.StopSource());
  h_.server->Handler()(rec, t.req);
  EXPECT_EQ(rec.Status(), 200u);
  // The 200 had already gone out, so the break shows only as an aborted reply shorter than the
  // file.
  EXPECT_TRUE(rec.Aborted());
  EXPECT_LT(rec.Body().size(), size_t{1000000000});
}

TEST_F(FilesEndpoints, AMediaHandlerGetsEveryMediaRequest) {
  // Rebuilds the server with a media handler, which then receives the method and path as sent.
  // Without one, every media path answers 404.
  h_.remake([](Deps& d) {
    d.media = [](httpd::ResponseWriter& w, httpd::Request& r) {
      w.Write("media " + r.Method() + " " + r.Path());
    };
  });
  auto rec = call("PUT", "/api/media/camera/1");
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.Body(), "media PUT /api/media/camera/1");
}

// Through real sockets both ways: large files pass whole and in order, never held.
TEST_F(FilesEndpoints, LargeFilesStreamThroughTheLocalServer) {
  const uint16_t port = h_.serve();
  const std::string token = h_.server->Token();
  // 64 << 20 is 64 MiB, 67,108,864 bytes. patternSHA256 gives the hash of the fake's generated
  // content of that size, which both directions are checked against.
  constexpr uint64_t kSize = 64ull << 20;
  const std::string want = fakes::patternSHA256(kSize);

  auto down =
      stream(port, token,
             {.target = "/api/files/download?share=generated&path=%2F" + std::to_string(kSize)});
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(down.size, kSize);
  EXPECT_EQ(down.hash, want);

  // The upload is sent once with its size declared and once without.
  for (bool declared : {true, false}) {
    auto up = stream(port, token,
                     {.method = "POST",
                      .target = "/api/files/upload?path=%2Fdocs&name=big.bin",
                      .upload = kSize,
                      .declared = declared});
    EXPECT_EQ(up.status, 200) << up.body;
    // The size and hash reported back must match what was sent byte for byte.
    EXPECT_NE(up.body.find("\"size\":" + std::to_string(kSize)), std::string::npos) << up.body;
    EXPECT_NE(up.body.find("\"sha256\":\"" + want + "\""), std::string::npos) << declared;
  }
}

// An interface that hangs up in the middle of a download ends the transfer from the Ostrel
// server: the handler returns long before the file could have passed.
TEST_F(FilesEndpoints, AHangUpEndsTheUpstreamDownload) {
  std::promise<void> returned;
  auto handler = h_.server->Handler();
  // Wraps the handler so the promise is fulfilled when it returns.
  httpd::testing::TestServer local([&](httpd::ResponseWriter& w, httpd::Request& r) {
    handler(w, r);
    returned.set_value();
  });
  // 64 << 30 is 64 GiB, far more than could pass within the wait. The client stops reading after 8
  // << 20 bytes, 8 MiB.
  constexpr uint64_t kSize = 64ull << 30;
  auto down =
      stream(local.Port(), h_.server->Token(),
             {.target = "/api/files/download?share=generated&path=%2F" + std::to_string(kSize),
              .stopAfter = 8 << 20,
              .host = "127.0.0.1:0"});  // the server's own address while it is not listening
  EXPECT_EQ(down.status, 200);
  // The wait has a limit only so that a fault fails the test instead of hanging it.
  ASSERT_EQ(returned.get_future().wait_for(60s), std::future_status::ready);
  // The fake must have sent under 1 GiB, which shows the hang-up reached it rather than the file
  // being read whole and dropped.
  EXPECT_LT(fake_->counter("downloadedBytes"), int64_t{1} << 30);
}

}  // namespace
}  // namespace server
