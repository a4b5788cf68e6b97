/*
 * Checks the three token guards and the sticky route wrapper, using a recorder and hand-built
 * requests. run sends one request through a handler, with an Authorization header when one is
 * given. The case tables state, for each header and target, whether each guard lets the request
 * through to the ok handler (200) or refuses it (401).
 */
#include "server/guards.h"

#include <gtest/gtest.h>

#include "httpd/recorder.h"
#include "httpd/test_client.h"
#include "server/sticky.h"

namespace server {
namespace {

// A 64-character token; one case uses it with its first character dropped, which fails the length
// check.
const std::string kToken(64, 'a');

httpd::Handler ok() {
  return [](httpd::ResponseWriter& w, httpd::Request&) { w.Write("ok"); };
}

httpd::Recorder run(const httpd::Handler& h, const std::string& target, const char* authorization,
                    const std::string& method = "GET") {
  boost::beast::http::fields f;
  if (authorization != nullptr) f.set("Authorization", authorization);
  httpd::testing::TestRequest t(method, target, "", std::move(f));
  httpd::Recorder rec;
  h(rec, t.req);
  return rec;
}

// "Bearer " followed by nothing leaves an empty string, and an empty string never matches. In the
// repeated-parameter case the first value "no" decides, so the right token after it is never
// looked at.
TEST(Guards, HeaderAndQueryForms) {
  const std::string bearer = "Bearer " + kToken;
  const std::string lower = "bearer " + kToken;
  const std::string q = "/x?token=" + kToken;
  struct Case {
    const char* name;
    std::string target;
    const char* header;
    bool auth, authQuery, authEither;
  } cases[] = {
      {"bearer header", "/x", bearer.c_str(), true, false, true},
      {"bare token header", "/x", kToken.c_str(), true, false, true},
      {"lower-case bearer", "/x", lower.c_str(), false, false, false},
      {"no token", "/x", nullptr, false, false, false},
      {"query only", q, nullptr, false, true, true},
      {"wrong header, right query", q, "Bearer nope", false, true, true},
      {"second token parameter ignored", "/x?token=no&token=" + kToken, nullptr, false, false, false},
      {"prefix of the token", "/x?token=" + kToken.substr(1), nullptr, false, false, false},
      {"empty token", "/x?token=", "Bearer ", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(auth(kToken, ok()), c.target, c.header).Status() == 200, c.auth) << c.name;
    EXPECT_EQ(run(authQuery(kToken, ok()), c.target, c.header).Status() == 200, c.authQuery) << c.name;
    EXPECT_EQ(run(authEither(kToken, ok()), c.target, c.header).Status() == 200, c.authEither) << c.name;
  }
}

// auth refuses with JSON and no-store. authQuery refuses through httpd::Error, with plain text and
// nosniff.
TEST(Guards, RefusalForms) {
  auto json = run(auth(kToken, ok()), "/x", nullptr);
  EXPECT_EQ(json.Status(), 401u);
  EXPECT_EQ(json.Body(), "{\"error\":\"unauthorized\"}\n");
  EXPECT_EQ(json.HeaderValue("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(json.HeaderValue("Cache-Control"), "no-store");

  auto text = run(authQuery(kToken, ok()), "/ws", nullptr);
  EXPECT_EQ(text.Status(), 401u);
  EXPECT_EQ(text.Body(), "unauthorized\n");
  EXPECT_EQ(text.HeaderValue("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(text.HeaderValue("X-Content-Type-Options"), "nosniff");
}

// A host whose readiness is fixed at construction, used to drive the sticky route's 409 branch.
class FakeSticky : public StickyHost {
 public:
  explicit FakeSticky(bool ready) : ready_(ready) {}
  bool Ready() override { return ready_; }

 private:
  bool ready_;
};

// stickyRoute checks the method first and answers 405 naming the one it requires. It then needs a
// host that exists and is ready, else 409. Only after both checks does it call the handler with
// that host.
TEST(Guards, StickyRoute) {
  StickyHandler reached = [](httpd::ResponseWriter& w, httpd::Request&, StickyHost&) { w.Write("host"); };
  struct Case {
    const char* route;
    const char* method;
    std::shared_ptr<StickyHost> host;
    unsigned status;
    const char* body;
  } cases[] = {
      {"POST", "GET", nullptr, 405, "{\"error\":\"POST required\"}\n"},
      {"GET", "POST", nullptr, 405, "{\"error\":\"GET required\"}\n"},
      {"POST", "POST", nullptr, 409, "{\"error\":\"stickyUnsupported\"}\n"},
      {"POST", "POST", std::make_shared<FakeSticky>(false), 409, "{\"error\":\"stickyUnsupported\"}\n"},
      {"GET", "GET", std::make_shared<FakeSticky>(true), 200, "host"},
  };
  for (const auto& c : cases) {
    auto h = auth(kToken, stickyRoute(c.route, c.host, reached));
    auto rec = run(h, "/api/sticky/x", ("Bearer " + kToken).c_str(), c.method);
    EXPECT_EQ(rec.Status(), c.status) << c.route << " " << c.method;
    EXPECT_EQ(rec.Body(), c.body);
    // Inside auth, a missing token gives 401 even where the sticky route would have said 405 or
    // 409, so the guard runs first.
    EXPECT_EQ(run(h, "/api/sticky/x", nullptr, c.method).Status(), 401u) << "the token comes first";
  }
}

}  // namespace
}  // namespace server
