/*
 * Tests Session's browser single sign-on against the fake Ostrel server. It checks the
 * authorization address built, the exchange of the callback for a stored refresh token, refusals
 * and switched-off cases, and stale or foreign callbacks. It also checks how the token store is
 * read, rotated, cached and forgotten. Each test runs in a fixture with single sign-on switched
 * on, a manual clock and an in-memory token store. signInThroughBrowser runs BeginSignIn, lets the
 * fake act as the identity provider, and passes its redirect query to CompleteSignIn.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "ostrel/features.h"
#include "ostrel/session.h"
#include "ostrel/softphone.h"
#include "ostrel/errors.h"
#include "ostrel/test_support.h"

namespace ostrel {
namespace {

using testing::kCallback;
using testing::queryOf;

class SingleSignOn : public testing::OstrelTest {
 protected:
  void SetUp() override {
    OstrelTest::SetUp();
    // Every test here starts with single sign-on on. The table tests switch it on again after each
    // reset.
    fake.setModes(R"({"sso":{"enabled":true}})");
  }
  // Stored tokens are keyed by user and server as user@authority.
  std::string tokenKey() const { return "alice@" + fake.ostrelAuthority(); }
  // Gives the first key of the fake's refreshTokens object, or empty when it has issued none.
  std::string issuedToken() {
    auto tokens = fake.control("GET", "/state").at("refreshTokens").as_object();
    return tokens.empty() ? "" : std::string(tokens.begin()->key());
  }
};

TEST_F(SingleSignOn, TheAuthorizationAddressCarriesStateAndChallenge) {
  auto url = makeSession()->BeginSignIn({}, kCallback, "it");
  ASSERT_TRUE(url) << url.error().Text();
  const std::string endpoint = "https://" + fake.ostrelAuthority() + "/idp/authorize?";
  ASSERT_EQ(url->rfind(endpoint, 0), 0u) << *url;
  auto query = queryOf(*url);
  // prompt belongs to the fake's own authorization endpoint and must survive the merge with the
  // sign-in's keys.
  EXPECT_EQ(query["prompt"], std::vector<std::string>{"login"}) << "the endpoint's own key stays";
  // 22 and 43 are the base64url lengths of the 16-byte state and of the 32-byte SHA-256 digest.
  EXPECT_EQ(query["state"].at(0).size(), 22u);
  EXPECT_EQ(query["code_challenge"].at(0).size(), 43u);
  EXPECT_EQ(query["code_challenge_method"], std::vector<std::string>{"S256"});
  EXPECT_EQ(query["client_id"], std::vector<std::string>{"nuvro-client"});
  EXPECT_EQ(query["login_hint"], std::vector<std::string>{"alice"});
  EXPECT_EQ(query["redirect_uri"], std::vector<std::string>{kCallback});
  EXPECT_EQ(query["scope"], std::vector<std::string>{"openid profile"});
  EXPECT_EQ(query["ui_locales"], std::vector<std::string>{"it"});
  // The 38 characters after "?" check the order. Keys are written sorted, so client_id comes first
  // and code_challenge next.
  EXPECT_EQ(url->substr(endpoint.size(), 38), "client_id=nuvro-client&code_challenge=")
      << "keys in order";

  // An empty locale leaves ui_locales out instead of sending it empty.
  auto noLocale = makeSession()->BeginSignIn({}, kCallback, "");
  ASSERT_TRUE(noLocale);
  EXPECT_EQ(queryOf(*noLocale).count("ui_locales"), 0u);
}

TEST_F(SingleSignOn, BrowserSignInStoresTheTokenAndALaterStartUsesIt) {
  auto client = makeSession();
  base::Error e = signInThroughBrowser(*client);
  ASSERT_FALSE(e) << e.Text();
  // Zero PKCE failures means the verifier kept at BeginSignIn matched the challenge the fake saw.
  EXPECT_EQ(fake.counter("pkceFailures"), 0);
  EXPECT_EQ(tokens.tokens, (std::map<std::string, std::string>{{tokenKey(), issuedToken()}}));
  EXPECT_TRUE(client->SignedInWithSSO());
  EXPECT_TRUE(FetchFeatures(*client, {}).Known);
  EXPECT_EQ(fake.counter("unlocksOK"), 1) << "the stored password unlocks the account";

  auto exchanges = requestsTo("/api/system/client/sso");
  ASSERT_FALSE(exchanges.empty());
  auto body = base::json::Parse(std::string(exchanges.back().at("body").as_string()));
  ASSERT_TRUE(body);
  std::vector<std::string> keys;
  for (const auto& member : body->as_object()) keys.emplace_back(member.key());
  // The members come out sorted because exchange builds them from an ordered map. iss is present
  // because the fake's redirect carries one.
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "grant", "iss", "redirectUri", "username",
                                            "verifier"}));
  EXPECT_EQ(body->at("redirectUri").as_string(), kCallback);
  const auto& headers = exchanges.back().at("headers").as_object();
  EXPECT_EQ(headers.at("content-type").as_string(), "application/json");
  EXPECT_EQ(headers.at("accept").as_string(), "application/json");
  EXPECT_EQ(headers.at("origin").as_string(), "https://" + fake.ostrelAuthority());
  // The first request to the path is the discovery GET, which carries no Origin, unlike the POST
  // exchange.
  const auto& discovery = exchanges.front();
  EXPECT_EQ(discovery.at("method").as_string(), "GET");
  EXPECT_EQ(discovery.at("headers").as_object().count("origin"), 0u);
  EXPECT_EQ(discovery.at("headers").as_object().at("user-agent").as_string(),
            "NuvroClient/1.0 (softphone)");

  // A new session for the same user and server finds the stored token and exchanges it again. That
  // makes two exchanges in all and no password login.
  auto later = makeSession();
  EXPECT_TRUE(FetchFeatures(*later, {}).Known);
  EXPECT_EQ(fake.counter("exchangesOK"), 2);
  EXPECT_EQ(fake.counter("logins"), 0);
}

TEST_F(SingleSignOn, TheFakeChecksTheVerifier) {
  auto client = makeSession();
  auto first = client->BeginSignIn({}, kCallback, "");
  auto second = client->BeginSignIn({}, kCallback, "");
  ASSERT_TRUE(first && second);
  // This pairs the first challenge's code with the second sign-in's state. The state matches, so
  // the exchange runs, and the fake refuses the wrong verifier.
  auto staleCode = queryOf(fake.visit(*first))["code"];
  auto query = queryOf(fake.visit(*second));
  query["code"] = staleCode;  // issued for the first challenge
  EXPECT_TRUE(client->CompleteSignIn({}, query).Is(kSSORefused));
  EXPECT_EQ(fake.counter("pkceFailures"), 1);
}

TEST_F(SingleSignOn, FailedSignIns) {
  // Each case resets the fake so that modes do not carry over, and no case may leave the session
  // signed in. Signing in as a user other than the configured one gives kOtherUser. A user the
  // server does not know gives kRejected.
  struct Case {
    const char* modes;
    const char* message;
    base::Error kind;
  } cases[] = {
      {R"({"users":{"alice":"secret","bob":"x"},"sso":{"idpUser":"bob"}})",
       "single sign-on: signed in as another user", kOtherUser},
      {R"({"sso":{"idpUser":"carol"}})", "Ostrel rejected the credentials", kRejected},
      {R"({"sso":{"idpError":"access_denied"}})", "single sign-on refused: access_denied ",
       kSSORefused},
      {R"({"sso":{"idpError":"access_denied","idpErrorDescription":"no way"}})",
       "single sign-on refused: access_denied no way", kSSORefused},
      {R"({"sso":{"refuse":true}})", "single sign-on refused", kSSORefused},
      {R"({"sso":{"noCookie":true}})",
       "Ostrel answered without a session: single sign-on returned no session cookie", kNoSession},
  };
  for (const auto& c : cases) {
    fake.control("POST", "/reset");
    fake.setModes(R"({"sso":{"enabled":true}})");
    fake.setModes(c.modes);
    auto client = makeSession();
    base::Error e = signInThroughBrowser(*client);
    EXPECT_EQ(e.Text(), c.message) << c.modes;
    EXPECT_TRUE(e.Is(c.kind)) << c.modes;
    EXPECT_FALSE(client->SignedInWithSSO()) << c.modes;
  }
}

TEST_F(SingleSignOn, WithoutATokenTheBrowserIsNeeded) {
  auto client = makeSession();
  // Without a stored token, features report "signIn" and the account fetch asks for the browser.
  // No password login is tried.
  EXPECT_EQ(FetchFeatures(*client, {}).Reason, "signIn");
  EXPECT_TRUE(FetchAccount(*client, {}).error().Is(kSignInInBrowser));
  EXPECT_EQ(fake.counter("logins"), 0);
}

TEST_F(SingleSignOn, ARefusedTokenIsForgotten) {
  auto client = makeSession();
  ASSERT_FALSE(signInThroughBrowser(*client));
  // After the fake revokes its tokens, the next session's exchange is refused and the stored token
  // is removed.
  fake.control("POST", "/revoke");
  auto later = makeSession();
  EXPECT_EQ(FetchFeatures(*later, {}).Reason, "signIn");
  EXPECT_TRUE(tokens.tokens.empty());
  EXPECT_FALSE(later->SignedInWithSSO());
}

TEST_F(SingleSignOn, ARotatedTokenIsStored) {
  // In rotate mode each exchange issues a new refresh token, and the stored one must follow it.
  fake.setModes(R"({"sso":{"rotate":true}})");
  ASSERT_FALSE(signInThroughBrowser(*makeSession()));
  ASSERT_TRUE(FetchFeatures(*makeSession(), {}).Known);
  EXPECT_EQ(tokens.tokens.at(tokenKey()), issuedToken());
}

TEST_F(SingleSignOn, SignOutEndsTheSessionAndForgetsTheToken) {
  auto client = makeSession();
  ASSERT_FALSE(signInThroughBrowser(*client));
  client->SignOut();
  EXPECT_TRUE(tokens.tokens.empty());
  EXPECT_FALSE(client->SignedInWithSSO());
  EXPECT_EQ(FetchFeatures(*client, {}).Reason, "signIn");
}

TEST_F(SingleSignOn, SwitchedOffSignOnFallsBackToThePassword) {
  struct Case {
    const char* modes;
    const char* message;
  } cases[] = {
      {R"({"sso":{"clientId":""}})", "single sign-on is not on for this appliance"},
      {R"({"sso":{"enabled":false}})", "single sign-on is not on for this appliance"},
      {R"({"sso":{"authorizationEndpoint":"http://idp.example/auth"}})",
       R"(Ostrel answered without a session: unusable sign-in address "http://idp.example/auth")"},
  };
  // A missing client id or a disabled flag gives the switched-off message. A plain-http endpoint
  // is refused as unusable.
  for (const auto& c : cases) {
    fake.control("POST", "/reset");
    fake.setModes(R"({"sso":{"enabled":true}})");
    fake.setModes(c.modes);
    auto client = makeSession();
    auto url = client->BeginSignIn({}, kCallback, "");
    ASSERT_FALSE(url) << c.modes;
    EXPECT_EQ(url.error().Text(), c.message);
  }
  // With single sign-on off, a session falls back to the stored password, counted once in
  // loginsOK.
  fake.setModes(R"({"sso":{"clientId":""}})");
  EXPECT_TRUE(FetchFeatures(*makeSession(), {}).Known);
  EXPECT_EQ(fake.counter("loginsOK"), 1);
}

TEST_F(SingleSignOn, CallbacksThatMatchNoFreshSignIn) {
  auto client = makeSession();
  auto url = client->BeginSignIn({}, kCallback, "");
  ASSERT_TRUE(url);
  auto query = queryOf(fake.visit(*url));

  auto foreign = query;
  foreign["state"] = {"another"};
  EXPECT_TRUE(client->CompleteSignIn({}, foreign).Is(kNoSignInPending));

  // 601 seconds is one second past the ten-minute lifetime.
  clock.advance(std::chrono::seconds(601));
  EXPECT_EQ(client->CompleteSignIn({}, query).Text(), "no sign-in in progress");
  // Setting the clock back does not revive the sign-in, because the expired attempt already
  // removed it.
  clock.advance(std::chrono::seconds(-601));
  EXPECT_TRUE(client->CompleteSignIn({}, query).Is(kNoSignInPending)) << "used up";

  auto noCode = client->BeginSignIn({}, kCallback, "");
  ASSERT_TRUE(noCode);
  auto stateOnly = queryOf(fake.visit(*noCode));
  // A matching state with no code also fails. None of these callbacks reaches the fake's exchange.
  stateOnly.erase("code");
  EXPECT_TRUE(client->CompleteSignIn({}, stateOnly).Is(kNoSignInPending));
  EXPECT_EQ(fake.counter("exchanges"), 0);
}

TEST_F(SingleSignOn, ATokenStoreFailureIsNotRemembered) {
  ASSERT_FALSE(signInThroughBrowser(*makeSession()));
  tokens.failGet = true;  // the keyring is still locked at the next start
  auto client = makeSession();
  EXPECT_FALSE(client->SignedInWithSSO());
  EXPECT_EQ(FetchFeatures(*client, {}).Reason, "signIn");
  // The failed read was not cached, so the same session reads the store again once it works and is
  // signed in.
  tokens.failGet = false;
  EXPECT_TRUE(client->SignedInWithSSO());
  EXPECT_TRUE(FetchFeatures(*client, {}).Known);
}

TEST_F(SingleSignOn, TheStoreIsReadOncePerUserAndServer) {
  auto client = makeSession();
  EXPECT_FALSE(client->SignedInWithSSO());
  EXPECT_FALSE(client->SignedInWithSSO());
  // The first answer is cached: two checks read the store once. A session without a user name does
  // not read it at all.
  EXPECT_EQ(tokens.gets, 1);
  EXPECT_FALSE(makeSession(Settings{fake.ostrelAuthority(), ""})->SignedInWithSSO());
  EXPECT_EQ(tokens.gets, 1);
}

TEST_F(SingleSignOn, BeginningNeedsAUserName) {
  auto url = makeSession(Settings{fake.ostrelAuthority(), ""})->BeginSignIn({}, kCallback, "");
  ASSERT_FALSE(url);
  // Without a user name, BeginSignIn fails with kNoCredentials.
  EXPECT_TRUE(url.error().Is(kNoCredentials));
}

}  // namespace
}  // namespace ostrel
