/*
 * Exercises Session against the fake Ostrel server of OstrelTest. Each test builds a client with
 * makeSession and drives it through domain calls such as Passthrough, FetchFeatures and
 * FetchAccount. It then checks the results and what the fake logged, through requestsTo and
 * counter. fake.setModes and fake.control change how the fake answers, and tests that loop over
 * cases send POST /reset before each one so that modes and counters do not carry over.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/json.h"
#include "ostrel/features.h"
#include "ostrel/session.h"
#include "ostrel/softphone.h"
#include "ostrel/errors.h"
#include "ostrel/test_support.h"

namespace ostrel {
namespace {

using testing::OstrelTest;

std::string header(const boost::json::object& request, const char* name) {
  const auto* v = request.at("headers").as_object().if_contains(name);
  return v ? std::string(v->as_string()) : "<none>";
}

// Writes through WriteFeatures, so a test compares the whole JSON, key order included.
std::string featuresJSON(const Features& f) {
  base::json::Writer w;
  WriteFeatures(w, f);
  return w.Take();
}

class OstrelSession : public OstrelTest {};

TEST_F(OstrelSession, LoginPostsTheFormThenCallsCarryTheCookie) {
  auto client = makeSession();
  auto first = Passthrough(*client, {}, "GET", "prefs", std::nullopt);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(first->status, 200);
  ASSERT_TRUE(Passthrough(*client, {}, "GET", "history", std::nullopt));

  const std::string origin = "https://" + fake.ostrelAuthority();
  auto logins = requestsTo("/login");
  // Two calls make one login, because the second call reuses the session cookie.
  ASSERT_EQ(logins.size(), 1u);
  // The form's "/" for redirectTo is URL-encoded as %2F.
  EXPECT_EQ(logins[0].at("body").as_string(), "password=secret&redirectTo=%2F&username=alice");
  EXPECT_EQ(header(logins[0], "content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(header(logins[0], "origin"), origin);
  // The Referer is the login URL itself: the base path plus /login.
  EXPECT_EQ(header(logins[0], "referer"), origin + "/nuvro/login");
  EXPECT_EQ(header(logins[0], "user-agent"), "NuvroClient/1.0 (softphone)");
  // The login sends no Accept header; only Call adds the JSON one.
  EXPECT_EQ(header(logins[0], "accept"), "<none>");

  // "prefs" and "history" reach these two paths through Passthrough.
  for (const char* path : {"/api/system/pbx/softphone-prefs", "/api/system/pbx/softphone-cdr"}) {
    auto calls = requestsTo(path);
    ASSERT_EQ(calls.size(), 1u) << path;
    EXPECT_EQ(calls[0].at("httpVersion").as_string(), "2.0");
    EXPECT_EQ(calls[0].at("authority").as_string(), fake.ostrelAuthority());
    // rfind with position 0 is a prefix check: the cookie header must start with the session
    // cookie.
    EXPECT_EQ(header(calls[0], "cookie").rfind("nuvro_session=", 0), 0u);
    EXPECT_EQ(header(calls[0], "accept"), "application/json");
    EXPECT_EQ(header(calls[0], "origin"), origin);
    EXPECT_EQ(header(calls[0], "user-agent"), "NuvroClient/1.0 (softphone)");
    // A GET without a JSON body carries no content type; Call adds one only when jsonBody is set.
    EXPECT_EQ(header(calls[0], "content-type"), "<none>");
  }
}

struct Expiry {
  const char* answer;  // how the fake answers an expired session
  const char* how;     // "stale": every cookie forgotten; "forced": the next answers expired
};

class SessionExpiry : public OstrelTest, public ::testing::WithParamInterface<Expiry> {
 protected:
  // expiredAs chooses how an expired session is answered. "stale" makes the fake forget every
  // cookie, so the session is really gone. "forced" instead makes the next given number of answers
  // expired, whatever the cookie.
  void expire(int times) {
    fake.setModes(std::string("{\"expiredAs\":\"") + GetParam().answer + "\"}");
    if (std::string(GetParam().how) == "stale") {
      fake.control("POST", "/expire");
    } else {
      fake.setModes("{\"expireNext\":" + std::to_string(times) + "}");
    }
  }
};

TEST_P(SessionExpiry, SignsInOnceAndRepeatsTheCall) {
  auto client = makeSession();
  ASSERT_TRUE(Passthrough(*client, {}, "GET", "history", std::nullopt));
  expire(1);
  auto again = Passthrough(*client, {}, "GET", "history", std::nullopt);
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ(again->status, 200);
  // The count runs as follows. The first call logs in once and makes cdr request 1. The repeated
  // call gets an expired answer on request 2, signs in again (login 2), and makes request 3.
  EXPECT_EQ(fake.counter("logins"), 2);
  EXPECT_EQ(requestsTo("/api/system/pbx/softphone-cdr").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Answers, SessionExpiry,
                         ::testing::Values(Expiry{"401", "stale"}, Expiry{"redirect", "stale"},
                                           Expiry{"401", "forced"}, Expiry{"redirect", "forced"}),
                         [](const auto& info) {
                           // This gives names such as "as401_stale" and "asredirect_forced".
                           return std::string("as") + info.param.answer + "_" + info.param.how;
                         });

TEST_F(OstrelSession, ExpiringTwiceReturnsTheSecondAnswer) {
  for (auto [mode, status] : {std::pair{"401", 401L}, std::pair{"redirect", 302L}}) {
    auto client = makeSession();
    ASSERT_TRUE(Passthrough(*client, {}, "GET", "history", std::nullopt));
    const auto loginsBefore = fake.counter("logins");
    // With expireNext 2, both the first attempt and its repeat answer as expired. Call returns the
    // second answer, 401 or 302, after only one extra login.
    fake.setModes(std::string("{\"expiredAs\":\"") + mode + "\",\"expireNext\":2}");
    auto answer = Passthrough(*client, {}, "GET", "history", std::nullopt);
    ASSERT_TRUE(answer) << answer.error().Text();
    EXPECT_EQ(answer->status, status) << mode;
    EXPECT_EQ(fake.counter("logins"), loginsBefore + 1) << mode;
  }
}

TEST_F(OstrelSession, TenCallsAtOnceOnAFreshClientMakeOneLogin) {
  auto client = makeSession();
  std::vector<std::future<Features>> calls;
  calls.reserve(10);
  for (int i = 0; i < 10; ++i) {
    // Ten threads hit a client that has not signed in. loginMu_ serializes them, and the recheck
    // after it lets nine use the first sign-in, so the fake counts one login.
    calls.push_back(std::async(std::launch::async, [&] { return FetchFeatures(*client, {}); }));
  }
  for (auto& call : calls) EXPECT_TRUE(call.get().Known);
  EXPECT_EQ(fake.counter("logins"), 1);
}

TEST_F(OstrelSession, RefusedPasswordIsNotSentAgainFor600Seconds) {
  Settings wrong = settings();
  wrong.Password = "wrong";
  auto client = makeSession(wrong);
  // The first call logs in and is refused (login 1). The second call is refused by the back-off
  // without sending anything.
  EXPECT_EQ(FetchFeatures(*client, {}).Reason, "rejected");
  EXPECT_EQ(FetchFeatures(*client, {}).Reason, "rejected");
  // At 599 s the back-off still holds, and FetchAccount fails with kRejected without a login.
  clock.advance(std::chrono::seconds(599));
  EXPECT_TRUE(FetchAccount(*client, {}).error().Is(kRejected));
  EXPECT_EQ(fake.counter("logins"), 1);

  // Now 601 s have passed, so the password is sent again and refused (login 2), which restarts the
  // back-off.
  clock.advance(std::chrono::seconds(2));
  EXPECT_EQ(FetchFeatures(*client, {}).Reason, "rejected");
  EXPECT_EQ(fake.counter("logins"), 2);

  client->Configure(wrong);  // the same settings keep the refusal
  EXPECT_EQ(FetchFeatures(*client, {}).Reason, "rejected");
  EXPECT_EQ(fake.counter("logins"), 2);

  client->Configure(settings());  // a new password lifts it at once
  EXPECT_TRUE(FetchFeatures(*client, {}).Known);
  EXPECT_EQ(fake.counter("logins"), 3);
}

TEST_F(OstrelSession, LoginWithoutASessionIsAServerError) {
  struct Case {
    const char* modes;
    const char* message;
  } cases[] = {
      {R"({"answers":{"/login":{"status":500}}})", "Ostrel answered without a session: login failed (HTTP 500)"},
      {R"({"loginNoCookie":true})",
       "Ostrel answered without a session: login returned no session cookie"},
  };
  for (const auto& c : cases) {
    // Resetting the fake clears the previous case's modes and counters.
    fake.control("POST", "/reset");
    // A 500 answer on /login gives the "login failed" text. The loginNoCookie mode redirects
    // without a cookie. Both carry kNoSession and show in features as "serverError".
    fake.setModes(c.modes);
    auto client = makeSession();
    auto account = FetchAccount(*client, {});
    ASSERT_FALSE(account);
    EXPECT_EQ(account.error().Text(), c.message);
    EXPECT_TRUE(account.error().Is(kNoSession));
    EXPECT_EQ(FetchFeatures(*client, {}).Reason, "serverError");
  }
}

TEST_F(OstrelSession, FeaturesSayWhyTheyAreNotKnown) {
  struct Case {
    const char* name;
    Settings settings;
    const char* modes;
    const char* reason;
  } cases[] = {
      {"no address", Settings{"", "alice", "secret"}, "{}", "notConfigured"},
      {"no user", Settings{fake.ostrelAuthority(), "", "secret"}, "{}", "noCredentials"},
      {"no password", Settings{fake.ostrelAuthority(), "alice", ""}, "{}", "noCredentials"},
      {"refused", settings(), R"({"answers":{"/api/system/client/features":{"status":401}}})", "rejected"},
      {"failing", settings(), R"({"answers":{"/api/system/client/features":{"status":500}}})", "serverError"},
      {"not JSON", settings(), R"({"features":"yes"})", "serverError"},
      {"closed port", Settings{"127.0.0.1:1", "alice", "secret"}, "{}", "unreachable"},
  };
  for (const auto& c : cases) {
    fake.control("POST", "/reset");
    fake.setModes(c.modes);
    Features f = FetchFeatures(*makeSession(c.settings), {});
    EXPECT_EQ(f.Reason, c.reason) << c.name;
    EXPECT_FALSE(f.Known) << c.name;
    // Unknown features keep VPN and phone on and groupware off, the defaults that UnknownFeatures
    // writes below.
    EXPECT_TRUE(f.VPN && f.Phone) << c.name;
    EXPECT_FALSE(f.Groupware) << c.name;
  }
}

TEST_F(OstrelSession, KnownFeaturesAreTheServersWithMissingKeysOff) {
  // The server's own known:false and reason are overridden, giving known:true and no reason. Keys
  // the server leaves out come back false.
  fake.setModes(R"({"features":{"phone":true,"drive":true,"known":false,"reason":"x"}})");
  Features f = FetchFeatures(*makeSession(), {});
  EXPECT_EQ(featuresJSON(f),
            R"({"vpn":false,"phone":true,"groupware":false,"strova":false,"drive":true,)"
            R"("notes":false,"tasks":false,"notify":false,"mail":false,"groupwareImport":false,)"
            R"("groupwareImportEvents":false,"groupwareExport":false,"mailDraftLink":false,)"
            R"("known":true})");
  EXPECT_EQ(featuresJSON(UnknownFeatures("signIn")),
            R"({"vpn":true,"phone":true,"groupware":false,"strova":false,"drive":false,)"
            R"("notes":false,"tasks":false,"notify":false,"mail":false,"groupwareImport":false,)"
            R"("groupwareImportEvents":false,"groupwareExport":false,"mailDraftLink":false,)"
            R"("known":false,"reason":"signIn"})");
}

TEST_F(OstrelSession, AccountIsTheSoftphoneConfiguration) {
  auto account = FetchAccount(*makeSession(), {});
  ASSERT_TRUE(account) << account.error().Text();
  EXPECT_TRUE(account->Configured);
  EXPECT_EQ(account->Extension, "201");
  EXPECT_EQ(account->Password, "sip-secret");
  EXPECT_EQ(account->DisplayName, "Alice");
  // Each ICE server is kept as its raw JSON text.
  EXPECT_EQ(account->IceServers, std::vector<std::string>{R"({"urls":"stun:stun.example:3478"})"});
}

TEST_F(OstrelSession, AccountFailures) {
  struct Case {
    const char* modes;
    const char* message;
  } cases[] = {
      {R"({"softphone":{"configured":true,"extension":"201"}})",
       "Ostrel returned an incomplete softphone configuration"},
      {R"({"answers":{"/api/system/pbx/softphone-config":{"status":404}}})", "Ostrel refused the softphone configuration (HTTP 404)"},
      {R"({"softphone":[1]})",
       "unreadable softphone configuration: json: cannot unmarshal array into object"},
  };
  for (const auto& c : cases) {
    fake.control("POST", "/reset");
    fake.setModes(c.modes);
    auto account = FetchAccount(*makeSession(), {});
    ASSERT_FALSE(account) << c.modes;
    EXPECT_EQ(account.error().Text(), c.message);
  }
}

TEST_F(OstrelSession, PassthroughRelaysPreferencesAndRefusesOtherNames) {
  auto client = makeSession();
  // A PUT with a body carries content type application/json, and the following GET returns what
  // was stored.
  auto put = Passthrough(*client, {}, "PUT", "prefs", std::string(R"({"ring":"bell"})"));
  ASSERT_TRUE(put) << put.error().Text();
  EXPECT_EQ(put->body, R"({"ok":true})");
  auto stored = requestsTo("/api/system/pbx/softphone-prefs");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("method").as_string(), "PUT");
  EXPECT_EQ(header(stored[0], "content-type"), "application/json");

  auto got = Passthrough(*client, {}, "GET", "prefs", std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, R"({"ring":"bell"})");

  auto cdr = Passthrough(*client, {}, "GET", "cdr", std::nullopt);
  ASSERT_FALSE(cdr);
  // "cdr" is not a passthrough name, so it fails with an unknown-endpoint error.
  EXPECT_EQ(cdr.error().Text(), R"(unknown endpoint "cdr")");
}

TEST_F(OstrelSession, AnAnswerBeyondTheReadingLimitFails) {
  auto client = makeSession();
  // 4 << 20 = 4194304 bytes. An answer of exactly that size is read whole; one byte more fails
  // with kTooLarge.
  constexpr size_t kLimit = 4 << 20;
  for (size_t size : {kLimit, kLimit + 1}) {
    std::string body(size, 'x');
    ASSERT_TRUE(Passthrough(*client, {}, "PUT", "prefs", body));
    auto got = Passthrough(*client, {}, "GET", "prefs", std::nullopt);
    if (size == kLimit) {
      ASSERT_TRUE(got) << got.error().Text();
      EXPECT_EQ(got->body.size(), kLimit);
    } else {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().Is(kTooLarge));
    }
  }
}

TEST_F(OstrelSession, AnUnreachableServerIsNamed) {
  auto account = FetchAccount(*makeSession(Settings{"127.0.0.1:1", "alice", "secret"}), {});
  ASSERT_FALSE(account);
  // Only the prefix is checked, because the rest of the message is the system's connection error.
  EXPECT_EQ(account.error().Text().rfind("cannot reach Ostrel at 127.0.0.1:1: ", 0), 0u)
      << account.error().Text();
}

TEST_F(OstrelSession, NoProxyIsTakenFromTheEnvironment) {
  const char* names[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  // Every proxy variable points at a closed port, so the call succeeds only if the transport
  // ignores them.
  for (const char* name : names) setenv(name, "http://127.0.0.1:1", 1);
  auto account = FetchAccount(*makeSession(), {});
  // The variables are removed before the assertion, so a failure does not leave them set for later
  // tests.
  for (const char* name : names) unsetenv(name);
  EXPECT_TRUE(account) << account.error().Text();
}

TEST_F(OstrelSession, AStoppedCallerEndsTheCall) {
  std::stop_source stop;
  // The stop is requested before the call starts, so the call must end with base::kCanceled.
  stop.request_stop();
  auto account = FetchAccount(*makeSession(), base::Context(stop.get_token()));
  ASSERT_FALSE(account);
  EXPECT_TRUE(account.error().Is(base::kCanceled)) << account.error().Text();
}

TEST(PBXAddress, HostAndDomain) {
  struct Case {
    const char* pbx;
    const char* host;
    const char* domain;
  } cases[] = {
      {"pbx.example", "pbx.example:443", "pbx.example"},
      {"pbx.example:5061", "pbx.example:5061", "pbx.example"},
      {"[2001:db8::1]:8089", "[2001:db8::1]:8089", "[2001:db8::1]"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Only Configure and the address helpers run here, with no connection, so the recorders are
    // left null.
    Session client(nullptr, nullptr);
    // Only the PBX field is set. The host gains the default port 443, the domain drops the port
    // but keeps IPv6 brackets, and empty stays empty.
    client.Configure(Settings{"", "", "", "", c.pbx, ""});
    EXPECT_EQ(PBXHost(client), c.host) << c.pbx;
    EXPECT_EQ(PBXDomain(client), c.domain) << c.pbx;
  }
}

}  // namespace
}  // namespace ostrel
