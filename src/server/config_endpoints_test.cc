/*
 * Tests the /api/config endpoint through a test harness with a scripted secret store. The tests
 * cover: the order of the validation messages, every member of the JSON reply, how the stored
 * password follows the username, rollback when moving or saving fails, account-change notices to a
 * sticky host, and concurrent writers of the configuration file. The save helper writes a
 * configuration directly, bypassing the endpoint. writes filters the store's calls down to the
 * ones that change something.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "config/config.h"
#include "re2/re2.h"
#include "server/share_out_host.h"
#include "server/test_harness.h"
#include "share/inbox.h"
#include "tests/fakes/ostrel/fake_ostrel.h"

namespace server {
namespace {

using secret::testing::Call;
using secret::testing::Operation;

std::string errorBody(std::string_view message) {
  // The message is inserted without JSON escaping, so expected messages must hold no quotes or
  // backslashes. The trailing newline matches the reply body.
  return "{\"error\":\"" + std::string(message) + "\"}\n";
}

class ConfigEndpointTest : public ::testing::Test {
 protected:
  // Besides address and user, this stores certificate records and a calendar switch, so tests can
  // see which fields a POST drops (the certificates) and which it keeps (the switch).
  void save(const std::string& ostrel, const std::string& user) {
    config::Config c;
    c.Ostrel = ostrel;
    c.Username = user;
    c.OstrelCert = "public";
    c.PbxCert = std::string(64, 'b');
    c.NotifyCalendarOff = true;
    // Save returns a truthy error on failure.
    ASSERT_FALSE(config::Save(c));
  }
  // The keyed secret-store calls that change something.
  std::vector<Call> writes() const {
    std::vector<Call> out;
    for (const Call& c : h_.store.Calls()) {
      // Reads such as the reply's password check are left out, so they do not count as changes.
      if (c.operation == Operation::Set || c.operation == Operation::Delete) out.push_back(c);
    }
    return out;
  }
  testing::Harness h_;
};

// The cases follow the order of the checks. Several carry faults that later checks would catch,
// such as the invalid username case that also has a bad VPN server and pin, which shows that the
// first failing check decides the message.
TEST_F(ConfigEndpointTest, RefusalsInTheirOrderChangeNothing) {
  struct Case {
    std::string body;
    const char* error;
  } cases[] = {
      {"", "invalid request body"},
      {"{", "invalid request body"},
      {R"({"ostrel":5,"username":"mrossi"})", "invalid request body"},
      {R"({"ostrel":"gw.example.com","username":")" + std::string(65536, 'a') + "\"}",
       "invalid request body"},
      {R"({"ostrel":"  ","username":"mrossi"})", "the Ostrel address and a username are required"},
      {R"({"ostrel":"gw.example.com","username":" \t"})",
       "the Ostrel address and a username are required"},
      {R"({"ostrel":":8443","username":"m\u0001","serverCert":"x"})",
       "the Ostrel address needs a host, not just a port"},
      {R"({"ostrel":"gw.example.com","username":"m\u0001","vpnServer":"a..b","serverCert":"x"})",
       "the username is not valid"},
      {R"({"ostrel":"gw.example.com","username":"mrossi","vpnServer":"a..b","serverCert":"x"})",
       "the server is not a valid host name"},
      {R"({"ostrel":"gw.example.com","username":"mrossi","vpnServer":"vpn.example.com:99999"})",
       "the server's port must be a number between 1 and 65535"},
      {R"({"ostrel":"gw.example.com","username":"mrossi","vpnServer":"2001:db8::1"})",
       "an IPv6 server must be written in brackets, e.g. [2001:db8::1]"},
      {R"({"ostrel":"gw.example.com","username":"mrossi","serverCert":"x"})",
       "the certificate pin is not in a form openconnect accepts (pin-sha256:…, sha256:…, sha1:… "
       "or a hex SHA-1)"},
  };
  // The first 80 characters keep a failure message readable despite the 65536-character case.
  for (const auto& c : cases) {
    auto rec = h_.call("POST", "/api/config", c.body);
    EXPECT_EQ(rec.Status(), 400u) << c.body.substr(0, 80);
    EXPECT_EQ(rec.Body(), errorBody(c.error)) << c.body.substr(0, 80);
  }
  // No configuration file and no store calls at all: every refusal happens before anything is
  // loaded or saved.
  EXPECT_FALSE(std::filesystem::exists(config::FilePath()));
  EXPECT_TRUE(h_.store.Calls().empty());

  auto wrongMethod = h_.call("DELETE", "/api/config");
  EXPECT_EQ(wrongMethod.Status(), 405u);
  EXPECT_EQ(wrongMethod.Body(), errorBody("GET or POST required"));
}

// A share-out host that takes every item.
class TakingHost : public ShareOutHost {
 public:
  // Never busy and always succeeding, so the reply reports share-out as available.
  bool Busy() override { return false; }
  base::Error Share(const base::Context&, ShareOut) override { return {}; }
};

TEST_F(ConfigEndpointTest, TheReplyHoldsEveryMemberInOrder) {
  // With no settings and the harness defaults, every field is empty and the feature flags show the
  // harness's own setup.
  EXPECT_EQ(
      h_.call("GET", "/api/config").Body(),
      R"({"ostrel":"","username":"","vpnServer":"","pbxServer":"","vpnSuggest":"","pbxSuggest":"",)"
      R"("serverCert":"","ostrelCert":"","pbxCert":"","hasPassword":false,"configured":false,)"
      R"("version":"1.2.74","updateVersion":"","updates":false,"platform":"linux","keyring":true,)"
      R"("openconnect":true,"service":true,"autostart":false,"autostartSupported":false,)"
      R"("notifications":{"chat":true,"calendar":true,"ostrel":true},"nativeMedia":false,)"
      R"("domain":false,"shareIn":false,"shareOut":false})"
      "\n");

  save("gw.example.com", "mrossi");
  // The rebuilt server gets a window, autostart, a domain address, native media and both share
  // hosts, which turns those reply flags to true.
  h_.remake([](Deps& d) {
    d.raiseWindow = [] {};
    d.autostart = {[] { return true; }, [] { return true; }, [](bool) { return base::Error(); }};
    d.domainOstrel = "https://gw.example.com:8443/";
    d.media = [](httpd::ResponseWriter&, httpd::Request&) {};
    d.shareInbox = std::make_shared<share::Inbox>("/nonexistent");
    d.shareOut = std::make_shared<TakingHost>();
  });
  // This makes the reply show openconnect as present and the service as absent.
  h_.backend->health = {false, true};
  // The upper-case "OSTREL" key is still taken and "other" is ignored. Every value is padded with
  // spaces to check trimming, the password's spaces included.
  auto rec = h_.call("POST", "/api/config",
                     R"({"OSTREL":" https://gw.example.com:8443/suite ","username":" mrossi ",)"
                     R"("password":" s3cret ","vpnServer":" vpn.example.com ","pbxServer":" pbx ",)"
                     R"("serverCert":" sha256:abcd ","other":1})");
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.HeaderValue("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(
      rec.Body(),
      R"({"ostrel":"https://gw.example.com:8443/suite","username":"mrossi",)"
      R"("vpnServer":"vpn.example.com","pbxServer":"pbx","vpnSuggest":"vpn.gw.example.com",)"
      R"("pbxSuggest":"gw.example.com","serverCert":"sha256:abcd","ostrelCert":"","pbxCert":"",)"
      R"("hasPassword":true,"configured":true,"version":"1.2.74","updateVersion":"",)"
      R"("updates":false,"platform":"linux","keyring":true,"openconnect":true,"service":false,)"
      R"("autostart":true,"autostartSupported":true,)"
      R"("notifications":{"chat":true,"calendar":false,"ostrel":true},"nativeMedia":true,)"
      R"("domain":true,"shareIn":true,"shareOut":true})"
      "\n");
  EXPECT_EQ(h_.store.Password("mrossi"), " s3cret ") << "a password is stored as typed";
  config::Config saved = config::Load().config;
  EXPECT_EQ(saved.OstrelCert, "") << "saving drops the recorded certificates";
  EXPECT_TRUE(saved.NotifyCalendarOff) << "the switches stay as they were";

  // When the store is unavailable, keyring turns false and keyringProblem appears between service
  // and autostart.
  h_.store.MakeUnavailable("no Secret Service answers on the session bus");
  EXPECT_NE(
      h_.call("GET", "/api/config")
          .Body()
          .find(
              R"("keyring":false,"openconnect":true,"service":false,)"
              R"("keyringProblem":"no Secret Service answers on the session bus","autostart":true,)"),
      std::string::npos);
}

TEST_F(ConfigEndpointTest, TheStoredPasswordFollowsTheUserName) {
  save("gw.example.com", "alice");
  h_.store.PutPassword("alice", "secret");
  auto same = h_.call("POST", "/api/config", R"({"ostrel":"gw.example.com","username":"alice"})");
  EXPECT_EQ(same.Status(), 200u);
  // An unchanged name without a typed password leads to no Set or Delete.
  EXPECT_TRUE(writes().empty()) << "an unchanged name without a password leaves the store alone";

  // A new name without a password moves alice's stored password to bob and removes alice's entry.
  auto moved = h_.call("POST", "/api/config", R"({"ostrel":"gw.example.com","username":"bob"})");
  EXPECT_EQ(moved.Status(), 200u);
  EXPECT_NE(moved.Body().find(R"("hasPassword":true)"), std::string::npos);
  EXPECT_EQ(h_.store.Password("bob"), "secret");
  EXPECT_EQ(h_.store.Password("alice"), std::nullopt);

  // The name changes only in case, yet it is treated as another user: the typed password goes
  // under "Bob" and "bob"'s entry is deleted.
  auto typed = h_.call("POST", "/api/config",
                       R"({"ostrel":"gw.example.com","username":"Bob","password":"new"})");
  EXPECT_EQ(typed.Status(), 200u);
  EXPECT_EQ(h_.store.Password("Bob"), "new");
  EXPECT_EQ(h_.store.Password("bob"), std::nullopt)
      << "a name that differs in case is another user";
}

// Each case saves alice's settings and then breaks the move in its own way. Each must leave the
// file naming alice and give bob no password.
TEST_F(ConfigEndpointTest, APasswordThatCannotMoveKeepsTheOldSettings) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    unsigned status;
    const char* error;
  } cases[] = {
      {"nothing stored", [] {}, 400, "passwordNotMoved: no stored password"},
      {"empty", [&] { h_.store.PutPassword("alice", ""); }, 400,
       "passwordNotMoved: no password is stored for alice"},
      {"store fails",
       [&] {
         h_.store.PutPassword("alice", "secret");
         // Reading the password works but writing it under bob fails, which turns into a 500.
         h_.store.FailOn(Operation::Set, base::Error("keychain store failed: locked"));
       },
       500, "passwordNotMoved: keychain store failed: locked"},
  };
  for (const auto& c : cases) {
    save("gw.example.com", "alice");
    c.setup();
    auto rec = h_.call("POST", "/api/config", R"({"ostrel":"gw.example.com","username":"bob"})");
    EXPECT_EQ(rec.Status(), c.status) << c.name;
    EXPECT_EQ(rec.Body(), errorBody(c.error)) << c.name;
    EXPECT_EQ(config::Load().config.Username, "alice") << c.name;
    EXPECT_EQ(h_.store.Password("bob"), std::nullopt) << c.name;
    h_.store.Recover();
  }
}

TEST_F(ConfigEndpointTest, AFailedSaveTakesTheMovedPasswordBack) {
  save("gw.example.com", "alice");
  h_.store.PutPassword("alice", "secret");
  // Right after the password moves, a folder takes the configuration file's place, so the
  // save that follows fails for real.
  secret::Ops ops = h_.store.ops();
  // This wraps Set so the real write happens and then a directory replaces the configuration file.
  // The rename in the save that follows then fails.
  ops.Set = [set = ops.Set](std::string_view key, std::string_view password) {
    base::Error e = set(key, password);
    std::filesystem::remove(config::FilePath());
    std::filesystem::create_directories(config::FilePath() + "/in-the-way");
    return e;
  };
  h_.remake([&](Deps& d) { d.secrets = ops; });

  auto rec = h_.call("POST", "/api/config", R"({"ostrel":"gw.example.com","username":"bob"})");
  // The directory is removed before the checks, so a failing expectation cannot leave it behind.
  std::filesystem::remove_all(config::FilePath());
  EXPECT_EQ(rec.Status(), 500u);
  EXPECT_EQ(rec.Body(), errorBody("could not save defaults: rename " + config::FilePath() +
                                  ": is a directory"));
  // The copy under bob was taken back and alice still holds her password.
  EXPECT_EQ(h_.store.Password("bob"), std::nullopt);
  EXPECT_EQ(h_.store.Password("alice"), "secret");
}

TEST_F(ConfigEndpointTest, APasswordThatCannotBeStoredLeavesTheSettingsSaved) {
  save("gw.example.com", "alice");
  h_.store.PutPassword("alice", "secret");
  // Here only storing the typed password fails, after the settings were already saved.
  h_.store.FailOn(Operation::Set, base::Error("keychain store failed: locked"));
  auto rec = h_.call("POST", "/api/config",
                     R"({"ostrel":"gw.example.com","username":"bob","password":"pw"})");
  EXPECT_EQ(rec.Status(), 500u);
  EXPECT_EQ(rec.Body(), errorBody("passwordNotStored: keychain store failed: locked"));
  EXPECT_EQ(config::Load().config.Username, "bob");
  EXPECT_EQ(h_.store.Password("alice"), "secret")
      << "the old name keeps its password until the new one has it";
}

// A sticky host that keeps notes per account.
class AccountHost : public StickyHost, public AccountListener {
 public:
  bool Ready() override { return true; }
  // Notices arrive on another thread, so each one is recorded under the mutex and waiters are
  // woken.
  void AccountChanged(const std::string& authority, const std::string& username) override {
    std::lock_guard lock(mu_);
    calls_.emplace_back(authority, username);
    changed_.notify_all();
  }
  // The first notice, waiting for it.
  std::pair<std::string, std::string> first() {
    std::unique_lock lock(mu_);
    // The predicate covers a notice that arrived before the wait began.
    changed_.wait(lock, [this] { return !calls_.empty(); });
    return calls_.front();
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> calls_;
};

TEST_F(ConfigEndpointTest, AStickyHostHearsOfAnotherAccount) {
  auto host = std::make_shared<AccountHost>();
  h_.remake([&](Deps& d) { d.stickies = host; });
  // The stored host is upper case, so the first POST below changes only letter case and the port
  // written out.
  save("GW.example.com", "alice");
  h_.store.PutPassword("alice", "secret");
  // Letter case alone changes neither the account nor, so, the notes.
  ASSERT_EQ(h_.call("POST", "/api/config", R"({"ostrel":"gw.example.com:443","username":"Alice"})")
                .Status(),
            200u);
  // Only the host changes here. first returns this notice, which shows that the first POST sent
  // none.
  ASSERT_EQ(h_.call("POST", "/api/config", R"({"ostrel":"other.example.com","username":"Alice"})")
                .Status(),
            200u);
  EXPECT_EQ(host->first(),
            std::make_pair(std::string("other.example.com:443"), std::string("Alice")));
}

TEST_F(ConfigEndpointTest, ConcurrentWritersKeepEachOthersChanges) {
  fakes::FakeOstrel fake;
  ASSERT_FALSE(fake.startError()) << fake.startError().Text();
  save(fake.ostrelAuthority(), "alice");
  h_.store.PutPassword("alice", "secret");
  config::Config c = config::Load().config;
  // Clearing the certificate makes the /api/features call below record it anew.
  c.OstrelCert.clear();
  ASSERT_FALSE(config::Save(c));

  // The first connection records the certificate while the switches are saved.
  std::thread features([&] { h_.call("GET", "/api/features"); });
  for (const char* body : {R"({"chat":false})", R"({"ostrel":false})"}) {
    EXPECT_EQ(h_.call("POST", "/api/notifications", body).Status(), 202u);
  }
  features.join();
  c = config::Load().config;
  // The recorded certificate is 64 lowercase hex digits.
  EXPECT_TRUE(RE2::FullMatch(c.OstrelCert, "[0-9a-f]{64}"));
  EXPECT_TRUE(c.NotifyChatOff && c.NotifyOstrelOff);

  // Settings and switches are saved concurrently. In either order, the settings empty the
  // certificate and the switch changes stay, while the Ostrel switch is kept from before.
  std::thread settings([&] {
    h_.call("POST", "/api/config",
            R"({"ostrel":")" + fake.ostrelAuthority() + R"(","username":"alice"})");
  });
  EXPECT_EQ(h_.call("POST", "/api/notifications", R"({"chat":true,"calendar":false})").Status(),
            202u);
  settings.join();
  c = config::Load().config;
  EXPECT_EQ(c.OstrelCert, "") << "the settings were saved";
  EXPECT_TRUE(!c.NotifyChatOff && c.NotifyCalendarOff && c.NotifyOstrelOff)
      << "and the switches too";
}

}  // namespace
}  // namespace server
