/*
 * Tests the chat routes through a Harness whose Ostrel server is a FakeOstrel. answer() overrides
 * what the fake returns for a path, chatURLs() reads which relayed requests reached it, and
 * control() drives the fake's chat state. MemoryGrowth measures heap or resident growth around
 * streamed transfers, to show media pass through without being buffered.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "server/chat_routes.h"
#include "server/stream_test_client.h"
#include "server/test_harness.h"
#include "tests/fakes/ostrel/fake_ostrel.h"
#include "tests/fakes/ostrel/file_pattern.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using testing::stream;

// The exact body of every refused relay request, trailing newline included.
constexpr const char* kNotAllowed = "{\"error\":\"this chat request is not allowed\"}\n";

// Type and subtype compare without case and parameters are ignored; SVG is excluded because it can
// carry script, and a bare "image" with no subtype is not inline.
TEST(ChatMediaInline, OnlyImagesButSvgAudioAndVideo) {
  struct Case {
    const char* type;
    bool inline_;
  } cases[] = {
      {"image/png", true},          {"image/JPEG", true},      {"audio/ogg; codecs=opus", true},
      {"video/mp4", true},          {"image/svg+xml", false},  {"IMAGE/SVG+XML; charset=utf-8", false},
      {"text/html", false},         {"application/pdf", false}, {"", false},
      {"application/json", false},  {"image", false},          {"text/xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(chatMediaInline(c.type), c.inline_) << c.type;
}

// The server with a fake Ostrel server behind it, and alice's password stored.
class ChatEndpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake may fail to start; its error is shown rather than letting every call fail
    // obscurely.
    ASSERT_FALSE(fake_->startError()) << fake_->startError().Text();
    h_.useOstrel(fake_->ostrelAuthority());
  }

  // The fake answers path (under its base path) so, whatever its route would do.
  void answer(const std::string& path, int status, const std::string& body,
              const std::string& contentType = "application/json") {
    // answers_ keeps every override and the whole map is resent each time, so earlier answers stay
    // in force and a later one for the same path replaces it.
    answers_[path] = {{"status", status}, {"contentType", contentType}, {"body", body}};
    fake_->setModes(boost::json::serialize(boost::json::object{{"answers", answers_}}));
  }
  void configWithToken() {
    answer("/api/system/chat/config", 200,
           R"({"configured":true,"userId":"@alice:x","accessToken":"tok-1"})");
  }
  // The raw paths (with their query) of what reached the fake under /chat.
  std::vector<std::string> chatURLs() {
    std::vector<std::string> out;
    for (const auto& entry : fake_->requestLog()) {
      std::string url(entry.at("url").as_string());
      if (url.starts_with("/nuvro/chat/")) out.push_back(url);
    }
    return out;
  }

  testing::Harness h_;
  // Optional so that a test can destroy the fake mid-test and leave its authority unanswered.
  std::optional<fakes::FakeOstrel> fake_{std::in_place};
  boost::json::object answers_;
};

TEST_F(ChatEndpoints, ConfigurationAnswersAndRefusals) {
  configWithToken();
  auto got = h_.call("GET", "/api/chat/config");
  EXPECT_EQ(got.Status(), 200u);
  // The access token never reaches the browser: the reply keeps configured and userId and adds
  // basePath.
  EXPECT_EQ(got.Body(), R"({"configured":true,"userId":"@alice:x","basePath":"/api/chat"})");
  EXPECT_EQ(got.HeaderValue("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(got.HeaderValue("Cache-Control"), "no-store");

  struct Case {
    const char* method;
    int upstream;  // the fake's status for the configuration (0: as configured)
    std::string body;
    unsigned status;
    std::string reply;
  } cases[] = {
      {"PUT", 0, "", 405, "{\"error\":\"GET or POST required\"}\n"},
      {"DELETE", 0, "", 405, "{\"error\":\"GET or POST required\"}\n"},
      {"POST", 0, std::string((1 << 20) + 1, ' '), 400, "{\"error\":\"invalid request body\"}\n"},
      {"GET", 404, "", 200, R"({"configured":false})"},
      {"GET", 500, "", 502,
       "{\"error\":\"the appliance did not answer about chat (HTTP 500)\"}\n"},
      {"POST", 409, R"({"userIds":[]})", 409, R"({"error":"exists"})"},
  };
  for (const auto& c : cases) {
    if (c.upstream != 0) answer("/api/system/chat/config", c.upstream, R"({"error":"exists"})");
    auto rec = h_.call(c.method, "/api/chat/config", c.body);
    EXPECT_EQ(rec.Status(), c.status) << c.method << " " << c.upstream;
    EXPECT_EQ(rec.Body(), c.reply) << c.method << " " << c.upstream;
  }
}

TEST_F(ChatEndpoints, TheRelayPassesTheEscapedPathAndRefusesTheRest) {
  configWithToken();
  // %3A stays escaped: the fake is asked for exactly this path.
  const std::string join = "/_matrix/client/v3/join/!abc%3Aexample.org";
  answer("/chat" + join, 200, R"({"room_id":"!abc:example.org"})");
  auto joined = h_.call("POST", "/api/chat" + join + "?server_name=x", "{}");
  EXPECT_EQ(joined.Status(), 200u);
  EXPECT_EQ(joined.Body(), R"({"room_id":"!abc:example.org"})");
  EXPECT_EQ(joined.HeaderValue("Content-Type"), "application/json");
  EXPECT_EQ(joined.HeaderValue("Cache-Control"), "no-store");
  EXPECT_EQ(joined.HeaderValue("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(joined.HeaderValue("Content-Disposition"), "");

  struct Case {
    const char* method;
    std::string target;
    unsigned status;
  } cases[] = {
      {"POST", "/api/chat/_matrix/client/v3/sync", 403},
      {"GET", "/api/chat/_matrix/client/v3/rooms", 403},
      {"GET", "/api/chat/_matrix/client/v3/account/whoami", 403},
      // An escaped slash stays inside its segment, where a room identifier cannot have one.
      {"POST", "/api/chat/_matrix/client/v3/join/!a%2Fb:example.org", 403},
      {"GET", "/api/chat/%5Fmatrix/client/v3/sync", 403},
  };
  for (const auto& c : cases) {
    auto rec = h_.call(c.method, c.target);
    EXPECT_EQ(rec.Status(), c.status) << c.method << " " << c.target;
    EXPECT_EQ(rec.Body(), kNotAllowed) << c.target;
  }
  // Only the join reached the fake, and its log shows it without the query; every refused request
  // stopped at the server.
  EXPECT_EQ(chatURLs(), std::vector<std::string>{"/nuvro/chat" + join});
}

TEST_F(ChatEndpoints, ALongPollIsHeldUntilSomethingArrives) {
  auto room = fake_->control("POST", "/chat/rooms", R"({"name":"Team","join":["alice"]})");
  const std::string id(room.at("room_id").as_string());
  // A first sync with timeout 0 returns at once and gives next_batch, so the second sync has
  // nothing new to answer with.
  auto first = h_.call("GET", "/api/chat/_matrix/client/v3/sync?timeout=0");
  ASSERT_EQ(first.Status(), 200u) << first.Body();
  const std::string since(boost::json::parse(first.Body()).at("next_batch").as_string());

  auto poll = std::async(std::launch::async, [&] {
    return h_.call("GET", "/api/chat/_matrix/client/v3/sync?timeout=30000&since=" + since);
  });
  // Until the fake reports a poller waiting, the poll must still be pending; an early answer would
  // mean the server did not hold it.
  while (fake_->control("GET", "/chat/state").at("waiting").to_number<int64_t>() == 0) {
    ASSERT_EQ(poll.wait_for(20ms), std::future_status::timeout) << "answered before the message";
  }
  fake_->control("POST", "/chat/send", R"({"room":")" + id + R"(","body":"hello"})");
  auto woken = poll.get();
  EXPECT_EQ(woken.Status(), 200u);
  EXPECT_NE(woken.Body().find("\"body\":\"hello\""), std::string::npos) << woken.Body();
}

// Media keep the uploader's type, so only what cannot run on this origin is shown inline.
TEST_F(ChatEndpoints, MediaThatCouldRunOnThisOriginComeAsSandboxedAttachments) {
  configWithToken();
  struct Case {
    const char* type;
    bool inline_;
  } cases[] = {
      {"image/png", true},
      {"video/webm", true},
      {"text/html", false},
      {"image/svg+xml", false},
      {"application/octet-stream", false},
  };
  const std::string media = "/_matrix/client/v1/media/download/example.org/m1";
  for (const auto& c : cases) {
    // The body is script-like on purpose; only headers decide whether a browser could run it.
    answer("/chat" + media, 200, "<svg onload=alert(1)>", c.type);
    auto rec = h_.call("GET", "/api/chat" + media);
    EXPECT_EQ(rec.Status(), 200u);
    EXPECT_EQ(rec.HeaderValue("Content-Type"), c.type);
    EXPECT_EQ(rec.HeaderValue("X-Content-Type-Options"), "nosniff");
    // Inline types get no Content-Disposition and no Content-Security-Policy; every other type
    // comes as "attachment" with "sandbox".
    EXPECT_EQ(rec.HeaderValue("Content-Disposition"), c.inline_ ? "" : "attachment") << c.type;
    EXPECT_EQ(rec.HeaderValue("Content-Security-Policy"), c.inline_ ? "" : "sandbox") << c.type;
  }
  // Other answers are the chat server's JSON, passed as they are.
  answer("/chat/_matrix/client/v3/search", 200, "<b>x</b>", "text/html");
  auto search = h_.call("POST", "/api/chat/_matrix/client/v3/search", "{}");
  EXPECT_EQ(search.HeaderValue("Content-Type"), "text/html");
  EXPECT_EQ(search.HeaderValue("Content-Disposition"), "");
}

TEST_F(ChatEndpoints, AServerThatCannotBeReachedIs502) {
  configWithToken();
  ASSERT_EQ(h_.call("GET", "/api/chat/config").Status(), 200u);
  const std::string authority = fake_->ostrelAuthority();
  // Destroying the fake leaves the authority unanswered, so the relay's connection fails.
  fake_.reset();
  auto rec = h_.call("GET", "/api/chat/_matrix/client/v3/sync?timeout=0");
  EXPECT_EQ(rec.Status(), 502u);
  // rfind at position 0 is a starts-with test on the error prefix; the reason after it is not
  // fixed.
  EXPECT_EQ(rec.Body().rfind("{\"error\":\"cannot reach the chat service at " + authority + ": ", 0),
            0u)
      << rec.Body();
}

#if defined(__SANITIZE_ADDRESS__)
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer's own interface
extern "C" size_t __sanitizer_get_current_allocated_bytes();

// How far the live heap grew while it ran. The sanitizer keeps freed blocks resident in its
// quarantine, which hides from the resident peak whether anything was held, so its count of
// live bytes is sampled instead.
class MemoryGrowth {
 public:
  // base_, peak_ and stop_ are declared before sampler_, so all are set before the thread starts
  // reading them.
  MemoryGrowth()
      : base_(__sanitizer_get_current_allocated_bytes()), peak_(base_), sampler_([this] {
          while (!stop_) {
            peak_ = std::max<uint64_t>(peak_, __sanitizer_get_current_allocated_bytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  // Stops and joins the sampler first, so peak_ is final; the destructor calls this too, so the
  // thread is always joined.
  uint64_t Bytes() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
    return peak_ - base_;
  }
  ~MemoryGrowth() { Bytes(); }

 private:
  const uint64_t base_;
  std::atomic<uint64_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};
#else
// How far the resident peak grew while it ran.
class MemoryGrowth {
 public:
  MemoryGrowth() {
    // Writing 5 to clear_refs resets the process's peak resident size to its current size, so
    // VmHWM afterwards measures only growth from here.
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = peakResident();
  }
  uint64_t Bytes() const { return peakResident() - base_; }

 private:
  static uint64_t peakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      // VmHWM is given in kB, hence the factor of 1024; without that line the peak reads as 0.
      if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
  }
  uint64_t base_ = 0;
};
#endif

// Through real sockets both ways, media pass whole and are never held: the peak memory
// stays far below their size.
TEST_F(ChatEndpoints, MediaStreamThroughWithFlatMemory) {
  const uint16_t port = h_.serve();
  const std::string token = h_.server->Token();
  // 256 MiB of media against 48 MiB of allowed growth: holding the file whole would overshoot the
  // headroom several times.
  constexpr uint64_t kSize = 256ull << 20;
  constexpr uint64_t kHeadroom = 48ull << 20;
  const std::string want = fakes::patternSHA256(kSize);
  std::string uri = fake_->chatMedia(R"({"contentType":"video/mp4","name":"film.mp4","size":)" +
                                     std::to_string(kSize) + "}");
  ASSERT_TRUE(uri.starts_with("mxc://")) << uri;

  {
    MemoryGrowth growth;
    auto down = stream(port, token,
                       {.target = "/api/chat/_matrix/client/v1/media/download/" + uri.substr(6)});
    EXPECT_EQ(down.status, 200);
    EXPECT_EQ(down.size, kSize);
    EXPECT_EQ(down.hash, want);
    EXPECT_LT(growth.Bytes(), kHeadroom);
  }
  {
    MemoryGrowth growth;
    auto up = stream(port, token,
                     {.method = "POST",
                      .target = "/api/chat/_matrix/media/v3/upload?filename=film.mp4",
                      .upload = kSize,
                      .declared = false});
    EXPECT_EQ(up.status, 200) << up.body;
    EXPECT_LT(growth.Bytes(), kHeadroom);
  }
  // The fake hashes what it received, so a matching digest shows the upload arrived whole and
  // unaltered.
  auto state = fake_->control("GET", "/chat/state").as_object();
  const auto& media = state.at("media").as_array();
  ASSERT_FALSE(media.empty());
  EXPECT_EQ(media.back().at("sha256").as_string(), want);
}

TEST_F(ChatEndpoints, AnUploadOverTheCapFailsWhileItIsSent) {
  const uint16_t port = h_.serve();
  auto up = stream(port, h_.server->Token(),
                   {.method = "POST",
                    .target = "/api/chat/_matrix/media/v3/upload?filename=big.bin",
                    .upload = (uint64_t{512} << 20) + 1});
  // The failure arrives as a 502 with the cap's text while the upload is still being sent.
  EXPECT_EQ(up.status, 502);
  EXPECT_NE(up.body.find("attachment is larger than 536870912 bytes"), std::string::npos)
      << up.body;
}

}  // namespace
}  // namespace server
