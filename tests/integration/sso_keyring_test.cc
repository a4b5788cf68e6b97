// Single sign-on through the server's wiring into a real keyring (run by with_keyring.sh):
// the refresh token lands in the Secret Service, and a later client signs in from it.
#include <gtest/gtest.h>

#include "config/config.h"
#include "ostrel/features.h"
#include "secret/ops.h"
#include "server/ostrel_link.h"
#include "server/test_harness.h"
#include "tests/fakes/ostrel/fake_ostrel.h"

namespace {

std::map<std::string, std::vector<std::string>> queryOf(const std::string& url) {
  std::map<std::string, std::vector<std::string>> q;
  size_t start = url.find('?');
  std::string rest = start == std::string::npos ? "" : url.substr(start + 1);
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string pair = rest.substr(0, amp);
    rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
    size_t eq = pair.find('=');
    q[pair.substr(0, eq)].push_back(eq == std::string::npos ? "" : pair.substr(eq + 1));
  }
  return q;
}

// The server's link to the Ostrel server, as one run of the client makes it.
std::unique_ptr<server::OstrelLink> keyringLink() {
  return std::make_unique<server::OstrelLink>(
      std::make_shared<server::ConfigStore>(config::FilePath()), secret::KeyringOps(), "");
}

TEST(SingleSignOnKeyring, TokenKeptInTheKeyringSignsInALaterRun) {
  secret::Ops keyring = secret::KeyringOps();
  ASSERT_TRUE(keyring.Available()) << keyring.Problem();
  fakes::FakeOstrel fake;
  ASSERT_FALSE(fake.startError()) << fake.startError().Text();
  fake.setModes(R"({"sso":{"enabled":true}})");
  config::Config c;
  c.Ostrel = fake.ostrelAuthority();
  c.Username = "alice";
  ASSERT_FALSE(config::Save(c));

  auto first = keyringLink();
  first->Sync();
  auto url = first->Session().BeginSignIn({}, "http://127.0.0.1:47316/sso/callback", "en");
  ASSERT_TRUE(url) << url.error().Text();
  base::Error done = first->Session().CompleteSignIn({}, queryOf(fake.visit(*url)));
  ASSERT_FALSE(done) << done.Text();

  auto token = keyring.GetToken("alice@" + fake.ostrelAuthority());
  ASSERT_TRUE(token) << token.error().Text();
  EXPECT_FALSE(token->empty());

  // A new run: no password stored, yet the stored token signs the client in.
  fake.control("POST", "/expire");
  auto later = keyringLink();
  later->Sync();
  EXPECT_TRUE(later->Session().SignedInWithSSO());
  EXPECT_TRUE(ostrel::FetchFeatures(later->Session(), {}).Known);

  later->Session().SignOut();
  EXPECT_FALSE(keyring.GetToken("alice@" + fake.ostrelAuthority()));
}

}  // namespace
