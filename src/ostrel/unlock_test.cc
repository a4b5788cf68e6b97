/*
 * Tests unlocking against the fake server configured with fake.setModes. Covered are the refused
 * and lockout answers and the form body and headers of the request. Answers outside the expected
 * JSON turn into kNoSession errors, and Unlock fails before posting when sign-in has no
 * credentials. A refused stored password is not resent after a session refresh until Configure
 * supplies new settings.
 */
#include <gtest/gtest.h>

#include "ostrel/features.h"
#include "ostrel/session.h"
#include "ostrel/unlock.h"
#include "ostrel/errors.h"
#include "ostrel/test_support.h"

namespace ostrel {
namespace {

class Unlocking : public testing::OstrelTest {};

TEST_F(Unlocking, AnswersOfTheServer) {
  // alice's accepted password is "domain", and the lockout follows two wrong tries.
  fake.setModes(R"({"unlock":{"passwords":{"alice":"domain"},"lockoutAfter":2}})");
  auto client = makeSession();
  // The correct password goes first, so the first recorded request carries "domain".
  EXPECT_FALSE(Unlock(*client, {}, "domain"));
  struct Step {
    const char* password;
    const char* message;
  } steps[] = {
      {"wrong", "the appliance refused the password"},
      {"wrong", "the appliance refused the password"},
      {"domain", "too many wrong passwords: try again later"},
  };
  // After two wrong passwords even the correct one gets the too-many-attempts text.
  for (const auto& step : steps) EXPECT_EQ(Unlock(*client, {}, step.password).Text(), step.message);

  auto requests = requestsTo("/api/account/unlock");
  ASSERT_FALSE(requests.empty());
  const auto& first = requests.front();
  // The password travels form-encoded in the body.
  EXPECT_EQ(first.at("body").as_string(), "password=domain");
  const auto& headers = first.at("headers").as_object();
  EXPECT_EQ(headers.at("content-type").as_string(), "application/x-www-form-urlencoded");
  EXPECT_EQ(headers.at("accept").as_string(), "application/json");
  // Origin is the HTTPS origin of the fake's authority.
  EXPECT_EQ(headers.at("origin").as_string(), "https://" + fake.ostrelAuthority());
}

TEST_F(Unlocking, AnswersOutsideTheAgreementAreServerErrors) {
  struct Case {
    const char* answer;
    const char* message;
  } cases[] = {
      {R"({"status":502,"contentType":"text/html","body":"<h1>Bad gateway</h1>"})",
       "Ostrel answered without a session: unlock answered HTTP 502"},
      {R"({"status":403,"body":{"ok":false,"error":"disabled"}})",
       "Ostrel answered without a session: unlock answered HTTP 403 disabled"},
      {R"({"status":500,"body":{"ok":true}})", ""},
  };
  auto client = makeSession();
  for (const auto& c : cases) {
    // Each case replaces the unlock answer with a fixed status and body.
    fake.setModes(std::string(R"({"answers":{"/api/account/unlock":)") + c.answer + "}}");
    // An empty Text means success, so the 500 case with ok true passes.
    EXPECT_EQ(Unlock(*client, {}, "secret").Text(), c.message) << c.answer;
  }
}

TEST_F(Unlocking, UnlockSignsInFirst) {
  Settings s = settings();
  s.Password = "";
  // With no password, SignedIn fails with kNoCredentials before any unlock is posted, so the
  // counter stays 0.
  EXPECT_TRUE(Unlock(*makeSession(s), {}, "secret").Is(kNoCredentials));
  EXPECT_EQ(fake.counter("unlocks"), 0);
}

TEST_F(Unlocking, ARefusedStoredPasswordIsNotSentAgainUntilTheSettingsChange) {
  fake.setModes(R"({"sso":{"enabled":true},"unlock":{"passwords":{"alice":"domain"}}})");
  auto client = makeSession();
  ASSERT_FALSE(signInThroughBrowser(*client));
  // The sign-in posts the stored password once; unlocksOK reaching only 1 at the end shows this
  // first one was refused.
  EXPECT_EQ(fake.counter("unlocks"), 1);

  fake.control("POST", "/expire");
  // After /expire a new session comes from the refresh token (exchangesOK is 2), but the
  // remembered refusal keeps unlocks at 1.
  ASSERT_TRUE(FetchFeatures(*client, {}).Known);  // a new session from the refresh token
  EXPECT_EQ(fake.counter("exchangesOK"), 2);
  EXPECT_EQ(fake.counter("unlocks"), 1);

  Settings s = settings();
  s.Password = "domain";
  // New settings with the correct password let the next session post again, and it is accepted.
  client->Configure(s);
  ASSERT_TRUE(FetchFeatures(*client, {}).Known);
  EXPECT_EQ(fake.counter("unlocksOK"), 1);
}

}  // namespace
}  // namespace ostrel
