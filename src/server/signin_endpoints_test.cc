/*
 * Exercises the sign-in endpoints through the server's handler against a fake appliance: single
 * sign-on start, the browser callback page, the signed-in state, and password sign-in. SignInTest
 * saves a config pointing at the fake, and call builds each request with a chosen local address
 * and, optionally, the bearer token. startAndVisit plays the browser through the fake identity
 * provider. Cases check statuses, exact error bodies, the page's language and message, and what
 * the keyring holds afterwards.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "server/sso_page.h"
#include "server/test_harness.h"
#include "tests/fakes/ostrel/fake_ostrel.h"

namespace server {
namespace {

// The address the server believes it listens on; the expected callback URL is built from it.
constexpr const char* kLocal = "127.0.0.1:47316";
constexpr const char* kCallback = "http://127.0.0.1:47316/sso/callback";

const char kEnglishOK[] = "Signed in. You can close this tab and go back to Nuvro Client.";
const char kItalianOK[] = "Accesso eseguito. Puoi chiudere questa scheda e tornare a Nuvro Client.";
const char kItalianNoSignIn[] = "Questo accesso non è più valido. Riprova da Nuvro Client.";
const char kEnglishNoSignIn[] = "This sign-in is no longer valid. Try again from Nuvro Client.";

// Error replies are a JSON object with one error member and a trailing newline.
std::string errorBody(std::string_view message) {
  return "{\"error\":\"" + std::string(message) + "\"}\n";
}

// The paragraph of a callback page.
std::string pageMessage(const std::string& page) {
  // Text between the first <p> and the first </p>; "" when either is missing.
  size_t start = page.find("<p>");
  size_t end = page.find("</p>");
  return start == std::string::npos || end == std::string::npos
             ? ""
             : page.substr(start + 3, end - start - 3);
}

std::string pageLang(const std::string& page) {
  // The value of the first lang attribute, or "" when the page has none; 6 is the length of
  // lang=".
  size_t start = page.find("lang=\"");
  return start == std::string::npos ? ""
                                    : page.substr(start + 6, page.find('"', start + 6) - start - 6);
}

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SSO is switched on and a user configured before each test, the password tests included.
    ASSERT_FALSE(fake.startError()) << fake.startError().Text();
    fake.setModes(R"({"sso":{"enabled":true}})");
    configure(fake.ostrelAuthority());
  }
  void configure(const std::string& ostrel) {
    config::Config c;
    c.Ostrel = ostrel;
    c.Username = "alice";
    ASSERT_FALSE(config::Save(c));
  }
  // A request as it arrives on this server's port, with or without the token.
  httpd::Recorder call(const std::string& method, const std::string& target,
                       const std::string& body = "", bool token = true) {
    boost::beast::http::fields f;
    f.set("Host", "127.0.0.1:0");
    if (token) f.set("Authorization", "Bearer " + h_.server->Token());
    httpd::testing::TestRequest t(method, target, body, std::move(f));
    // The handler is called directly with a recorder; the local address set here is where the
    // callback's port comes from.
    t.req.SetLocalAddr(localAddr_);
    httpd::Recorder rec;
    h_.server->Handler()(rec, t.req);
    return rec;
  }
  // The identity provider's answer to the sign-in that /api/sso/start began, as the path and
  // query the browser comes back with.
  std::string startAndVisit(const std::string& body) {
    auto start = call("POST", "/api/sso/start", body);
    EXPECT_EQ(start.Status(), 200u) << start.Body();
    auto url = base::json::Parse(start.Body());
    // A non-JSON start reply yields "" after the failed expectation, so the caller then requests
    // an empty target.
    if (!url) return "";
    std::string back = fake.visit(std::string(url->at("url").as_string()));
    EXPECT_TRUE(back.starts_with(kCallback)) << back;
    // Only the path and query are kept, as the browser would request them from this server.
    return back.substr(back.find("/sso/callback"));
  }

  fakes::FakeOstrel fake;
  testing::Harness h_;
  std::string localAddr_ = kLocal;
};

TEST_F(SignInTest, ACallbackWithoutAStartIsItalianAndRefused) {
  // Sent without the token, as from a browser; with no start yet the page has no lang attribute
  // but shows the Italian text.
  auto rec = call("GET", "/sso/callback?state=x&code=y", "", false);
  EXPECT_EQ(rec.Status(), 400u);
  EXPECT_EQ(pageLang(rec.Body()), "");
  EXPECT_EQ(pageMessage(rec.Body()), kItalianNoSignIn);
  // A POST to the callback gets a JSON error, not a page.
  EXPECT_EQ(call("POST", "/sso/callback", "", false).Body(), errorBody("GET required"));
}

TEST_F(SignInTest, StartChoosesThePageLanguage) {
  struct Case {
    std::string body;
    const char* lang;
  } cases[] = {
      {R"({"locale":"en-GB"})", "en"},
      {R"({"locale":"EN"})", "en"},
      {R"({"Locale":"de"})", "it"},
      {"", "it"},
      {"not json", "it"},
      {R"({"locale":"en","pad":")" + std::string(4096, 'x') + "\"}", "it"},
  };
  // Locale matching ignores case and region; a wrongly cased key, an empty or non-JSON body, and a
  // body padded with 4096 bytes all fall back to "it".
  for (const auto& c : cases) {
    auto start = call("POST", "/api/sso/start", c.body);
    ASSERT_EQ(start.Status(), 200u) << start.Body();
    // The choice shows as the ui_locales parameter of the returned URL, next to the encoded
    // callback as redirect_uri.
    EXPECT_NE(start.Body().find("ui_locales=" + std::string(c.lang)), std::string::npos)
        << c.body.substr(0, 30);
    EXPECT_NE(start.Body().find("redirect_uri=http%3A%2F%2F127.0.0.1%3A47316%2Fsso%2Fcallback"),
              std::string::npos);
    EXPECT_TRUE(start.Body().ends_with(",\"opened\":false}\n")) << "no browser to open";
    // A callback that matches no attempt shows the stored language.
    EXPECT_EQ(pageLang(call("GET", "/sso/callback", "", false).Body()), c.lang)
        << c.body.substr(0, 30);
  }
}

TEST_F(SignInTest, BrowserSignInEndToEnd) {
  std::vector<std::string> opened;
  int raised = 0;
  // The browser hook records each URL and returns no error; the window hook counts raises.
  h_.remake([&](Deps& d) {
    d.openBrowser = [&](const std::string& url) {
      opened.push_back(url);
      return base::Error();
    };
    d.raiseWindow = [&] { ++raised; };
  });
  EXPECT_EQ(call("GET", "/api/sso").Body(), "{\"signedIn\":false}\n");

  std::string back = startAndVisit(R"({"locale":"en-US"})");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].starts_with("https://" + fake.ostrelAuthority() + "/idp/authorize?"));
  auto page = call("GET", back, "", false);
  EXPECT_EQ(page.Status(), 200u);
  EXPECT_EQ(pageLang(page.Body()), "en");
  EXPECT_EQ(pageMessage(page.Body()), kEnglishOK);
  // A good callback raises the window once; reusing the address below must not raise it again.
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(call("GET", "/api/sso").Body(), "{\"signedIn\":true}\n");

  auto again = call("GET", back, "", false);
  EXPECT_EQ(again.Status(), 400u) << "an address is good for one sign-in";
  EXPECT_EQ(pageMessage(again.Body()), kEnglishNoSignIn);
  EXPECT_EQ(raised, 1);

  // Signing out answers signedIn false, also when no session is left.
  EXPECT_EQ(call("DELETE", "/api/sso").Body(), "{\"signedIn\":false}\n");
  EXPECT_EQ(call("GET", "/api/sso").Body(), "{\"signedIn\":false}\n");
  EXPECT_EQ(call("DELETE", "/api/sso").Body(), "{\"signedIn\":false}\n") << "with no session too";
  auto post = call("POST", "/api/sso");
  EXPECT_EQ(post.Status(), 405u);
  EXPECT_EQ(post.Body(), errorBody("GET or DELETE required"));
}

TEST_F(SignInTest, ThePageNamesWhatWentWrong) {
  struct Case {
    const char* modes;
    const char* locale;
    const char* message;
  } cases[] = {
      {R"({"users":{"alice":"secret","bob":"b"},"sso":{"idpUser":"bob"}})", "it",
       "Hai eseguito l’accesso con un altro utente. Esci da quell’account nel browser e riprova da "
       "Nuvro Client."},
      {R"({"sso":{"idpUser":"bob"}})", "en",
       "You signed in as a different user. Sign out of that account in the browser and try again "
       "from Nuvro Client."},
      {R"({"sso":{"idpUser":"alice","idpError":"access_denied"}})", "it",
       "Accesso non riuscito. Riprova da Nuvro Client."},
      {R"({"sso":{"idpError":"access_denied"}})", "en",
       "Sign-in failed. Try again from Nuvro Client."},
  };
  for (const auto& c : cases) {
    // Each case sets the fake's modes: the identity provider either signs in a user other than the
    // configured one or answers with an error, and the locale picks the page language.
    fake.setModes(c.modes);
    auto page =
        call("GET", startAndVisit(std::string(R"({"locale":")") + c.locale + "\"}"), "", false);
    EXPECT_EQ(page.Status(), 400u) << c.modes;
    EXPECT_EQ(pageMessage(page.Body()), c.message) << c.modes;
  }
}

TEST_F(SignInTest, StartRefusals) {
  auto get = call("GET", "/api/sso/start");
  EXPECT_EQ(get.Status(), 405u);
  EXPECT_EQ(get.Body(), errorBody("POST required"));

  // Without a local address, or with one lacking a port, no callback URL can be built, and the
  // reason comes back as a 500.
  for (auto [local, error] :
       {std::pair{"", "cannot tell which port this server is on"},
        std::pair{"127.0.0.1", "address 127.0.0.1: missing port in address"}}) {
    localAddr_ = local;
    auto rec = call("POST", "/api/sso/start");
    EXPECT_EQ(rec.Status(), 500u);
    EXPECT_EQ(rec.Body(), errorBody(error));
  }
  // Restored so the later calls can build the callback URL again.
  localAddr_ = kLocal;

  fake.setModes(R"({"sso":{"enabled":false}})");
  auto off = call("POST", "/api/sso/start");
  EXPECT_EQ(off.Status(), 409u);
  EXPECT_EQ(off.Body(), errorBody("single sign-on is not on for this appliance"));

  // Port 1 on loopback refuses at once, so nothing leaves this machine.
  configure("127.0.0.1:1");
  auto unreachable = call("POST", "/api/sso/start");
  EXPECT_EQ(unreachable.Status(), 502u);
  EXPECT_TRUE(unreachable.Body().starts_with("{\"error\":\"")) << unreachable.Body();
}

TEST(CallbackPage, HeadersAndMarkup) {
  httpd::Recorder rec;
  // An empty Error is success: status 200 and the English success text.
  writeCallbackPage(rec, "en", base::Error());
  EXPECT_EQ(rec.Status(), 200u);
  // Headers pinned exactly: no caching, no outside resources, no referrer, no type sniffing.
  EXPECT_EQ(rec.HeaderValue("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(rec.HeaderValue("Cache-Control"), "no-store");
  EXPECT_EQ(rec.HeaderValue("Content-Security-Policy"),
            "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
            "frame-ancestors 'none'");
  EXPECT_EQ(rec.HeaderValue("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(rec.HeaderValue("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(rec.Body(),
            "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>Nuvro Client</title>\n"
            "<style>:root{--bg:#101820;--panel:#19232e;--ink:#e0e8f0;--line:#344351}"
            "@media (prefers-color-scheme:light){:root{--bg:#f4f7f9;--panel:#ffffff;--ink:#203242;"
            "--line:#dbe4ea}}"
            "body{margin:0;min-height:100vh;display:grid;place-items:center;background:var(--bg);"
            "color:var(--ink);font:15px/1.5 system-ui,sans-serif}"
            "p{max-width:30rem;margin:16px;padding:20px 24px;background:var(--panel);"
            "border:1px solid var(--line);border-radius:8px}</style>\n"
            "</head>\n<body><p>" +
                std::string(kEnglishOK) + "</p></body>\n</html>\n");

  httpd::Recorder escaped;
  // A hostile lang value must come out entity-escaped inside the attribute; any error gives 400.
  writeCallbackPage(escaped, "x\" onload='y'><script>", base::Error("boom"));
  EXPECT_EQ(escaped.Status(), 400u);
  EXPECT_NE(escaped.Body().find("<html lang=\"x&#34; onload=&#39;y&#39;&gt;&lt;script&gt;\">"),
            std::string::npos);
  // An unrecognised language falls back to Italian.
  EXPECT_EQ(pageMessage(escaped.Body()), "Accesso non riuscito. Riprova da Nuvro Client.")
      << "an unknown language is Italian";
}

// /api/password: the Ostrel server checks the password before it is kept.
class PasswordTest : public SignInTest {
 protected:
  httpd::Recorder post(const std::string& password) {
    // The password is pasted into the JSON as is, so test passwords must not contain quotes or
    // backslashes.
    return call("POST", "/api/password", R"({"password":")" + password + "\"}");
  }
};

TEST_F(PasswordTest, AnEmptyPasswordIsRefusedFirst) {
  // With the config emptied and the keyring unavailable, the empty-password check still answers
  // first.
  config::Save({});
  h_.store.MakeUnavailable("no keyring");
  for (const std::string& body : {std::string(""), std::string("{}"), std::string(R"({"password":""})"),
                           R"({"password":")" + std::string(4096, 'x') + "\"}"}) {
    // Empty body, no password member, an empty one, and a body padded with 4096 bytes all get the
    // same 400.
    auto rec = call("POST", "/api/password", body);
    EXPECT_EQ(rec.Status(), 400u);
    EXPECT_EQ(rec.Body(), errorBody("a password is required"));
  }
  EXPECT_EQ(call("GET", "/api/password").Body(), errorBody("POST required"));
}

TEST_F(PasswordTest, AnswersBeforeAndFromTheServer) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* password;
    unsigned status;
    const char* body;
  } cases[] = {
      {"no address", [&] { configure(":443"); }, "secret", 409,
       R"({"ok":false,"error":"notConfigured"})"},
      {"no keyring", [&] { h_.store.MakeUnavailable("no keyring"); }, "secret", 409,
       R"({"ok":false,"error":"noKeyring"})"},
      {"browser only", [] {}, "secret", 409, R"({"ok":false,"error":"signIn"})"},
      {"wrong",
       [&] {
         // SSO off, so the password is checked by the fake, which refuses "wrong".
         fake.setModes(R"({"sso":{"enabled":false}})");
         h_.store.PutPassword("alice", "secret");
       },
       "wrong", 403, R"({"ok":false,"error":"invalid"})"},
      {"locked out",
       [&] {
         h_.store.PutPassword("alice", "secret");
         // With lockoutAfter 0 the fake reports too many attempts even for the correct password.
         fake.setModes(R"({"unlock":{"lockoutAfter":0}})");
       },
       "secret", 429, R"({"ok":false,"error":"tooManyAttempts"})"},
  };
  for (const auto& c : cases) {
    // Each case starts from a config pointing at the fake, then applies its own setup; Recover
    // below undoes keyring failures before the next case.
    configure(fake.ostrelAuthority());
    c.setup();
    auto rec = post(c.password);
    EXPECT_EQ(rec.Status(), c.status) << c.name;
    EXPECT_EQ(rec.Body(), std::string(c.body) + "\n") << c.name;
    h_.store.Recover();
  }
  // The stored secret comes from the cases' setups; no refused post replaced it.
  EXPECT_EQ(h_.store.Password("alice"), "secret") << "a refused password is not stored";

  configure("127.0.0.1:1");
  auto unreachable = post("secret");
  EXPECT_EQ(unreachable.Status(), 502u);
  EXPECT_TRUE(unreachable.Body().starts_with("{\"error\":\"")) << unreachable.Body();
}

TEST_F(PasswordTest, AfterSignOnTheAcceptedPasswordIsKept) {
  // A browser sign-in with an empty start body leaves no password in the keyring.
  ASSERT_EQ(call("GET", startAndVisit(""), "", false).Status(), 200u);
  ASSERT_EQ(h_.store.Password("alice"), std::nullopt);

  // A failing keychain Set turns an accepted password into a 500 naming the store's error.
  h_.store.FailOn(secret::testing::Operation::Set, base::Error("keychain store failed: locked"));
  auto unstored = post("secret");
  EXPECT_EQ(unstored.Status(), 500u);
  EXPECT_EQ(unstored.Body(), errorBody("passwordNotStored: keychain store failed: locked"));
  h_.store.Recover();

  // Once the store recovers, the same password is accepted and kept.
  auto rec = post("secret");
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.Body(), "{\"ok\":true}\n");
  EXPECT_EQ(h_.store.Password("alice"), "secret");
}

}  // namespace
}  // namespace server
