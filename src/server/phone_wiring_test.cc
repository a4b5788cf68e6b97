/*
 * Tests /api/features through the test harness. One test covers the reasons it reports before the
 * Ostrel server is asked; the other covers what it reports once a fake server answers. Each step
 * saves a configuration with save() and then calls the endpoint, so each call syncs from what was
 * just stored. The second test also checks that the first connection pins the fake's certificate.
 * It then checks that a failing keyring read leaves the session signed in.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "re2/re2.h"
#include "server/test_harness.h"
#include "tests/fakes/ostrel/fake_ostrel.h"

namespace server {
namespace {

// This is the exact body when no server is configured: known is false, the reason is given, and
// the trailing line feed comes from writeJSON.
const char kNotConfigured[] =
    R"({"vpn":true,"phone":true,"groupware":false,"strova":false,"drive":false,"notes":false,)"
    R"("tasks":false,"notify":false,"mail":false,"groupwareImport":false,)"
    R"("groupwareImportEvents":false,"groupwareExport":false,"mailDraftLink":false,)"
    R"("known":false,"reason":"notConfigured"})"
    "\n";

class FeaturesTest : public ::testing::Test {
 protected:
  void save(const std::string& ostrel, const std::string& user) {
    config::Config c;
    c.Ostrel = ostrel;
    c.Username = user;
    ASSERT_FALSE(config::Save(c));
  }
  testing::Harness h_;
};

TEST_F(FeaturesTest, ReasonsBeforeTheServerIsAsked) {
  save("", "");
  // Every method gets the same 200 body, because the features handler never looks at the method.
  for (const char* method : {"GET", "POST", "PUT"}) {
    auto rec = h_.call(method, "/api/features");
    EXPECT_EQ(rec.Status(), 200u);
    EXPECT_EQ(rec.Body(), kNotConfigured) << method;
  }
  save("gw.example.com", "");
  EXPECT_NE(h_.call("GET", "/api/features").Body().find(R"("reason":"noCredentials")"), std::string::npos);
  // Port 1 on loopback refuses at once, so nothing leaves this machine.
  save("127.0.0.1:1", "mrossi");
  EXPECT_NE(h_.call("GET", "/api/features").Body().find(R"("reason":"noCredentials")"), std::string::npos)
      << "no stored password, no managing domain, no single sign-on";
  // The harness is rebuilt with a managing domain that names the same authority. A password is
  // then no longer needed, so the call goes on to the refused port and reports unreachable.
  h_.remake([](Deps& d) { d.domainOstrel = "https://127.0.0.1:1/"; });
  EXPECT_NE(h_.call("GET", "/api/features").Body().find(R"("reason":"unreachable")"), std::string::npos)
      << "a managing domain's configuration needs no stored password";
}

TEST_F(FeaturesTest, AsksTheServerAndRecordsItsCertificate) {
  fakes::FakeOstrel fake;
  ASSERT_FALSE(fake.startError()) << fake.startError().Text();
  save(fake.ostrelAuthority(), "alice");
  h_.store.PutPassword("alice", "secret");

  auto rec = h_.call("GET", "/api/features");
  EXPECT_EQ(rec.Body(),
            R"({"vpn":true,"phone":true,"groupware":true,"strova":false,"drive":true,"notes":true,)"
            R"("tasks":true,"notify":true,"mail":false,"groupwareImport":false,)"
            R"("groupwareImportEvents":false,"groupwareExport":false,"mailDraftLink":false,"known":true})"
            "\n");
  EXPECT_TRUE(RE2::FullMatch(config::Load().config.OstrelCert, "[0-9a-f]{64}"))
      << "the first connection pins the self-signed certificate into the configuration";

  // A keyring that fails for a moment keeps the client signed in with what it had.
  fake.control("POST", "/expire");
  // The Get failure is not kNoStoredPassword, so the sync keeps the previous password instead of
  // clearing it, and the call still gets known:true.
  h_.store.FailOn(secret::testing::Operation::Get, base::Error("keychain lookup failed: locked"));
  EXPECT_NE(h_.call("GET", "/api/features").Body().find(R"("known":true)"), std::string::npos);
}

}  // namespace
}  // namespace server
