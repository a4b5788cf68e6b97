/*
 * Tests CallLong against the fake Ostrel server. They check that the body goes with the caller's
 * content type and the usual headers, and that an expired session brings exactly one more sign-in
 * whatever the repeat answers. They also check that a refused connection is named in the error.
 */
#include "ostrel/call_long.h"

#include <gtest/gtest.h>

#include "ostrel/test_support.h"

namespace ostrel {
namespace {

using testing::OstrelTest;

constexpr std::chrono::seconds kTimeout(30);
constexpr const char* kPrefs = "/api/system/pbx/softphone-prefs";

std::string header(const boost::json::object& request, const char* name) {
  const auto* v = request.at("headers").as_object().if_contains(name);
  return v ? std::string(v->as_string()) : "<none>";
}

class CallLongTest : public OstrelTest {};

TEST_F(CallLongTest, SendsTheBodyAsTheCallerSays) {
  auto session = makeSession();
  auto put = CallLong(*session, {}, "POST", kPrefs, "multipart/form-data; boundary=xyz",
                      std::string("--xyz--\r\n"), kTimeout, 1 << 20);
  ASSERT_TRUE(put) << put.error().Text();
  EXPECT_EQ(put->status, 200);
  // The GET reads back what the POST stored, which shows the body arrived unchanged.
  auto got = CallLong(*session, {}, "GET", kPrefs, "text/plain", std::nullopt, kTimeout, 1 << 20);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->body, "--xyz--\r\n");

  auto calls = requestsTo(kPrefs);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(header(calls[0], "content-type"), "multipart/form-data; boundary=xyz");
  EXPECT_EQ(header(calls[1], "content-type"), "<none>") << "no body, no type";
  for (const auto& c : calls) {
    EXPECT_EQ(header(c, "accept"), "application/json");
    EXPECT_EQ(header(c, "origin"), "https://" + fake.ostrelAuthority());
    EXPECT_EQ(header(c, "user-agent"), "NuvroClient/1.0 (softphone)");
  }
}

TEST_F(CallLongTest, SignsInAgainOnceWhenTheSessionExpired) {
  struct Case {
    const char* expiredAs;
    int expiredAnswers;
    long status;
  };
  // With expiredAnswers 1, the repeat succeeds with 200. With 2, the repeat is expired too, and
  // its 401 or 302 is returned as it is.
  const Case cases[] = {{"401", 1, 200}, {"redirect", 1, 200}, {"401", 2, 401}, {"redirect", 2, 302}};
  for (const auto& c : cases) {
    // Resets the fake's modes and counters between cases, so each case counts its own sign-ins.
    fake.control("POST", "/reset");
    auto session = makeSession();
    // This warm-up call signs in once, so the new sign-in after the expired answer brings the
    // count to 2.
    ASSERT_TRUE(CallLong(*session, {}, "GET", kPrefs, "", std::nullopt, kTimeout, 1 << 20));
    fake.setModes(std::string(R"({"expiredAs":")") + c.expiredAs + R"(","expireNext":)" +
                  std::to_string(c.expiredAnswers) + "}");
    auto a = CallLong(*session, {}, "GET", kPrefs, "", std::nullopt, kTimeout, 1 << 20);
    ASSERT_TRUE(a) << a.error().Text();
    EXPECT_EQ(a->status, c.status) << c.expiredAs << " " << c.expiredAnswers;
    EXPECT_EQ(fake.counter("logins"), 2) << "one sign-in more, whatever the second answer";
  }
}

TEST_F(CallLongTest, AnUnreachableServerIsNamed) {
  Settings s = settings();
  s.Ostrel = "127.0.0.1:1";  // refuses at once, on this machine
  auto session = makeSession(s);
  session->Configure(s);
  auto a = CallLong(*session, {}, "GET", kPrefs, "", std::nullopt, kTimeout, 1 << 20);
  ASSERT_FALSE(a);
  EXPECT_TRUE(a.error().Text().starts_with("cannot reach Ostrel at 127.0.0.1:1: ")) << a.error().Text();
}

}  // namespace
}  // namespace ostrel
