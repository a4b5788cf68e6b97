/*
 * Drives the groupware, vault and phone routes end to end against a fake upstream server, through
 * the harness's full handler. Each test sets the fake's modes (echo, sizes, delays, canned
 * answers) as JSON, calls a route with the run's token and checks the status, headers and exact
 * error text. SetUp must point the harness at the fake before any call is made. Call builds a
 * request by hand, for tests that run the handler on another thread and stop it midway.
 */
#include <chrono>
#include <future>
#include <thread>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "server/test_harness.h"
#include "tests/fakes/ostrel/fake_ostrel.h"

namespace server {
namespace {

// These mirror the route caps in groupware_routes.cc; the tests send bodies exactly at each cap
// and one byte over it.
constexpr size_t kProxyCap = 2162688;
constexpr size_t kPassthroughCap = 1048576;

class GroupwareEndpoints : public ::testing::Test {
 protected:
  // A fake that failed to start would turn every call into a 502, so the fixture stops here and
  // shows the fake's reason.
  void SetUp() override {
    ASSERT_FALSE(fake_.startError()) << fake_.startError().Text();
    h_.useOstrel(fake_.ostrelAuthority());
  }

  // The request is kept outside h_.call so the test holds its stop source and recorder while the
  // handler runs on another thread.
  struct Call {
    explicit Call(const std::string& method, const std::string& target, std::string body,
                  const std::string& token)
        : t(method, target, std::move(body), headers(token)) {}
    static boost::beast::http::fields headers(const std::string& token) {
      boost::beast::http::fields f;
      f.set("Host", "127.0.0.1:0");
      f.set("Authorization", "Bearer " + token);
      return f;
    }
    httpd::testing::TestRequest t;
    httpd::Recorder rec;
  };

  // The upstream query and body as the fake's echo saw them.
  static boost::json::object echoOf(const httpd::Recorder& rec) {
    // In echo mode the fake answers with a JSON object of what it received (path, query, body). A
    // body that is not a JSON object throws and fails the test.
    return boost::json::parse(rec.Body()).as_object();
  }

  // Waits until the fake counted n of counter.
  void awaitCounter(const char* counter, int64_t n) {
    while (fake_.counter(counter) < n) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  fakes::FakeOstrel fake_;
  testing::Harness h_;
};

// The query carries a repeated q, a limit, a from and a token. The echoed query is exactly
// from=1&q=a+b, so limit, token and the second q never reach upstream.
TEST_F(GroupwareEndpoints, EveryEndpointIsRoutedWithItsQueryFiltered) {
  fake_.setModes(R"({"groupwareEcho":true})");
  for (const char* name :
       {"groupware/collections", "groupware/contacts", "groupware/events", "groupware/contact-photo",
        "groupware/shares", "groupware/calendar-settings", "groupware/notes",
        "groupware/notes-board", "groupware/tasks", "strova/snapshot", "strova/op"}) {
    auto rec = h_.call("GET", std::string("/api/") + name + "?q=a+b&q=c&limit=5&from=1&token=x");
    ASSERT_EQ(rec.Status(), 200u) << name << ": " << rec.Body();
    auto echo = echoOf(rec);
    EXPECT_EQ(echo.at("path").as_string(), std::string("/api/") + name);
    EXPECT_EQ(echo.at("query").as_string(), "from=1&q=a+b");
    EXPECT_EQ(rec.HeaderValue("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(rec.HeaderValue("Cache-Control"), "no-store");
    EXPECT_EQ(rec.HeaderValue("X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(GroupwareEndpoints, BodiesUpToTheCap) {
  fake_.setModes(R"({"groupwareEcho":true})");
  // A body of exactly kProxyCap bytes is accepted and arrives upstream whole.
  auto atCap = h_.call("POST", "/api/groupware/notes", std::string(kProxyCap, 'n'));
  ASSERT_EQ(atCap.Status(), 200u) << atCap.Body().substr(0, 200);
  EXPECT_EQ(echoOf(atCap).at("body").as_string().size(), kProxyCap);

  struct Case {
    const char* method;
    size_t size;
    unsigned status;
    const char* reply;
  };
  // Over the cap the route answers 413 before calling upstream. Within the cap, the proxy refuses
  // methods it does not take and the route reports that refusal as 502 with the proxy's reason.
  const Case cases[] = {
      {"POST", kProxyCap + 1, 413, R"({"error":"tooLarge"})"},
      {"PUT", kProxyCap + 1, 413, R"({"error":"tooLarge"})"},
      // A PUT within the cap reaches the proxy, which refuses the method.
      {"PUT", 10, 502, R"({"error":"method PUT not allowed"})"},
      {"DELETE", 0, 502, R"({"error":"method DELETE not allowed"})"},
  };
  for (const auto& c : cases) {
    auto rec = h_.call(c.method, "/api/groupware/notes", std::string(c.size, 'n'));
    EXPECT_EQ(rec.Status(), c.status) << c.method << " " << c.size;
    EXPECT_EQ(rec.Body(), std::string(c.reply) + "\n");
  }
  EXPECT_EQ(fake_.counter("groupwareRequests"), 1) << "only the body at the cap went upstream";

  // A body source that fails mid-read gives 400 rather than 413, because only the too-large error
  // is mapped to 413.
  testing::BrokenBody source;
  auto broken = h_.call("POST", "/api/groupware/notes", "", {}, &source);
  EXPECT_EQ(broken.Status(), 400u);
  EXPECT_EQ(broken.Body(), "{\"error\":\"invalid request body\"}\n");
}

TEST_F(GroupwareEndpoints, AnswersPassOnWithTheProxysType) {
  struct Case {
    const char* target;
    unsigned status;
    const char* type;
    const char* begins;
  };
  // The proxy's content type and bytes are passed on byte for byte, binary photo data included. A
  // 404 from upstream keeps its status and its JSON type.
  const Case cases[] = {
      {"/api/groupware/contacts?format=vcard", 200, "text/vcard; charset=utf-8",
       "\xEF\xBB\xBF" "BEGIN:VCARD\r\n"},
      {"/api/groupware/events?format=ics", 200, "text/calendar; charset=utf-8", "BEGIN:VCALENDAR\r\n"},
      {"/api/groupware/contact-photo?href=%2Fdav%2Faddressbooks%2Falice%2Fpersonal%2Fc-conti.vcf", 200,
       "image/png", "\x89PNG"},
      {"/api/groupware/contact-photo?href=nobody", 404, "application/json; charset=utf-8",
       R"({"error":"notFound"})"},
  };
  for (const auto& c : cases) {
    auto rec = h_.call("GET", c.target);
    EXPECT_EQ(rec.Status(), c.status) << c.target;
    EXPECT_EQ(rec.HeaderValue("Content-Type"), c.type) << c.target;
    EXPECT_EQ(rec.HeaderValue("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(rec.Body().starts_with(c.begins)) << c.target;
  }
  // A format the endpoint does not take is refused by the proxy and reported as 502 with its
  // reason.
  auto refused = h_.call("GET", "/api/groupware/events?format=vcard");
  EXPECT_EQ(refused.Status(), 502u);
  EXPECT_EQ(refused.Body(),
            "{\"error\":\"format \\\"vcard\\\" is not one GET groupware/events takes\"}\n");

  // The fake answers one byte over the 4194304 the client reads, so the call fails with a 502
  // instead of passing the answer on.
  fake_.setModes(R"({"groupwareSize":{"/api/groupware/notes":4194305}})");
  auto big = h_.call("GET", "/api/groupware/notes");
  EXPECT_EQ(big.Status(), 502u);
  EXPECT_EQ(big.Body(), "{\"error\":\"groupware/notes: Ostrel's answer is larger than the client "
                        "reads (4194304 bytes at most)\"}\n");
}

TEST_F(GroupwareEndpoints, TheSessionFollowsTheSettings) {
  // An empty address leaves the session unconfigured. Because each call syncs the session first,
  // switching back takes effect on the very next call.
  h_.useOstrel("");
  auto rec = h_.call("GET", "/api/groupware/collections");
  EXPECT_EQ(rec.Status(), 502u);
  EXPECT_EQ(rec.Body(), "{\"error\":\"phone server not configured\"}\n");
  h_.useOstrel(fake_.ostrelAuthority());
  EXPECT_EQ(h_.call("GET", "/api/groupware/collections").Status(), 200u)
      << "the next call takes the saved address, without a restart";
}

// A read ends with the interface; a write it started is carried through.
TEST_F(GroupwareEndpoints, AbandonedReadsStopAndWritesGoOn) {
  // The fake holds a GET for 60 s, far longer than the test runs, and a POST for 1.5 s, long
  // enough to cancel it midway.
  fake_.setModes(R"({"groupwareDelay":{"GET /api/groupware/notes":60000,)"
                 R"("POST /api/groupware/notes":1500}})");
  // This is the fake's first counted request, so the read below is request 2 and the write is
  // request 3.
  ASSERT_EQ(h_.call("GET", "/api/groupware/collections").Status(), 200u);  // signed in

  Call read("GET", "/api/groupware/notes", "", h_.server->Token());
  // The full handler runs on its own thread so the test can cancel the request while the fake is
  // still holding it.
  auto reading = std::async(std::launch::async, [&] { h_.server->Handler()(read.rec, read.t.req); });
  // The test waits until the fake has the read before stopping it; otherwise the stop could come
  // before any request went out.
  awaitCounter("groupwareRequests", 2);
  // Stopping the read's request ends the upstream call, and the reply is a 502 whose reason ends
  // in context canceled.
  read.t.req.StopSource().request_stop();
  reading.get();
  EXPECT_EQ(read.rec.Status(), 502u);
  EXPECT_EQ(read.rec.Body(), "{\"error\":\"cannot reach Ostrel at " + fake_.ostrelAuthority() +
                                 ": context canceled\"}\n");

  Call write("POST", "/api/groupware/notes",
             R"({"action":"update","href":"/dav/calendars/alice/notes/n-wifi.ics","etag":"\"1\"",)"
             R"("note":{"body":"Ask the front desk"}})",
             h_.server->Token());
  auto writing = std::async(std::launch::async, [&] { h_.server->Handler()(write.rec, write.t.req); });
  awaitCounter("groupwareRequests", 3);
  // The write is stopped the same way, yet the update still completes and the fake answers with
  // the etag moved from 1 to 2.
  write.t.req.StopSource().request_stop();
  writing.get();
  EXPECT_EQ(write.rec.Status(), 200u) << write.rec.Body();
  EXPECT_NE(write.rec.Body().find(R"("etag":"\"2\"")"), std::string::npos) << write.rec.Body();
}

TEST_F(GroupwareEndpoints, PhoneDataPassesThrough) {
  // Phone data passes through as raw bytes. The stored prefs come back exactly as sent, with the
  // JSON type and no-store.
  auto stored = h_.call("POST", "/api/phone/prefs", R"({"ringtone":"classic"})");
  EXPECT_EQ(stored.Status(), 200u);
  EXPECT_EQ(stored.Body(), R"({"ok":true})");
  auto prefs = h_.call("GET", "/api/phone/prefs");
  EXPECT_EQ(prefs.Body(), R"({"ringtone":"classic"})");
  EXPECT_EQ(prefs.HeaderValue("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(prefs.HeaderValue("Cache-Control"), "no-store");
  EXPECT_EQ(h_.call("GET", "/api/phone/history").Body().rfind(R"([{"id":1,)", 0), 0u);

  // This JSON string is two quotes plus kPassthroughCap-2 letters, so it is exactly the cap; it is
  // stored and read back at that same size.
  std::string atCap = "\"" + std::string(kPassthroughCap - 2, 'p') + "\"";
  EXPECT_EQ(h_.call("PUT", "/api/phone/prefs", atCap).Status(), 200u);
  EXPECT_EQ(h_.call("GET", "/api/phone/prefs").Body().size(), kPassthroughCap);
  // One byte over the cap gives 400, not 413, because PhonePassthrough maps every read failure to
  // invalid request body.
  for (const char* method : {"POST", "PUT"}) {
    auto over = h_.call(method, "/api/phone/prefs", std::string(kPassthroughCap + 1, 'p'));
    EXPECT_EQ(over.Status(), 400u) << method;
    EXPECT_EQ(over.Body(), "{\"error\":\"invalid request body\"}\n");
  }

  // An upstream error status and body are passed through as they are, not wrapped into a 502.
  fake_.setModes(R"({"answers":{"/api/system/pbx/softphone-cdr":{"status":503,"body":{"error":"busy"}}}})");
  auto busy = h_.call("GET", "/api/phone/history");
  EXPECT_EQ(busy.Status(), 503u);
  EXPECT_EQ(busy.Body(), R"({"error":"busy"})");

  h_.useOstrel("127.0.0.1:1");  // refuses at once, on this machine
  auto down = h_.call("GET", "/api/phone/history");
  // Only a call that gets no answer at all becomes a 502, and the connect error follows the
  // prefix.
  EXPECT_EQ(down.Status(), 502u);
  EXPECT_TRUE(down.Body().starts_with("{\"error\":\"cannot reach Ostrel at 127.0.0.1:1: ")) << down.Body();
}

}  // namespace
}  // namespace server
