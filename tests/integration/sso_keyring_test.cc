// Single sign-on through the server's wiring into a real keyring (run by with_keyring.sh):
// the refresh token lands in the Secret Service, and a later client signs in from it.
#include <gtest/gtest.h>

#include "config/config.h"
#include "ostrel/features.h"
#include "secret/ops.h"
#include "server/server.h"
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

std::shared_ptr<server::Server> keyringServer() {
  return *server::Server::New(std::make_shared<server::testing::FakeBackend>(), "1.2.74");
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

  auto first = keyringServer();
  first->SyncPhone();
  auto url = first->Phone()->BeginSignIn({}, "http://127.0.0.1:47316/sso/callback", "en");
  ASSERT_TRUE(url) << url.error().Text();
  base::Error done = first->Phone()->CompleteSignIn({}, queryOf(fake.visit(*url)));
  ASSERT_FALSE(done) << done.Text();

  auto token = keyring.GetToken("alice@" + fake.ostrelAuthority());
  ASSERT_TRUE(token) << token.error().Text();
  EXPECT_FALSE(token->empty());

  // A new run: no password stored, yet the stored token signs the client in.
  fake.control("POST", "/expire");
  auto later = keyringServer();
  later->SyncPhone();
  EXPECT_TRUE(later->Phone()->SignedInWithSSO());
  EXPECT_TRUE(ostrel::FetchFeatures(*later->Phone(), {}).Known);

  later->Phone()->SignOut();
  EXPECT_FALSE(keyring.GetToken("alice@" + fake.ostrelAuthority()));
}

}  // namespace
