/*
 * Tests status, connect and disconnect through the harness with FakeBackend, which records the
 * options of each Connect call and can be made to fail at each step. kIdle is the JSON of the
 * default snapshot left unclosed, so each test appends the members it expects and the closing
 * brace.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "server/test_harness.h"

namespace server {
namespace {

// There is no closing brace, so status can append "windowVisible" while disconnect just appends
// "}".
const char kIdle[] =
    R"({"state":"disconnected","server":"","username":"","ip":"","error":"","since":0,"uptime":0,)"
    R"("downBps":0,"upBps":0,"rxBytes":0,"txBytes":0,"latencyMs":0)";

class VpnEndpointTest : public ::testing::Test {
 protected:
  void configure(std::string ostrel, std::string user, std::string vpnOverride = "") {
    config::Config c;
    c.Ostrel = std::move(ostrel);
    c.Username = std::move(user);
    c.VpnServer = std::move(vpnOverride);
    c.ServerCert = "pin-sha256:abcd";
    ASSERT_FALSE(config::Save(c));
  }
  testing::Harness h_;
};

TEST_F(VpnEndpointTest, StatusAnswersEveryMethodAlike) {
  // Status answers GET, POST and DELETE alike; with no windowVisible dependency, windowVisible is
  // reported as true.
  for (const char* method : {"GET", "POST", "DELETE"}) {
    auto rec = h_.call(method, "/api/status");
    EXPECT_EQ(rec.Status(), 200u);
    EXPECT_EQ(rec.Body(), std::string(kIdle) + ",\"windowVisible\":true}\n") << method;
  }
  h_.remake([](Deps& d) { d.windowVisible = [] { return false; }; });
  // The backend's state is set to connected while Snapshot fails, and the answer still shows idle,
  // proving the failed snapshot's state is not used.
  h_.backend->snapshotError = base::Error("broken");
  h_.backend->snapshot.State = vpn::State::Connected;
  EXPECT_EQ(h_.call("GET", "/api/status").Body(), std::string(kIdle) + ",\"windowVisible\":false}\n")
      << "a backend that cannot report counts as disconnected";
}

TEST_F(VpnEndpointTest, ConnectRefusals) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string body;
    unsigned status;
    const char* error;
  } cases[] = {
      {"empty body", [] {}, "", 400, "invalid request body"},
      {"not JSON", [] {}, "otp=1", 400, "invalid request body"},
      {"over the cap", [] {}, "{\"otp\":\"" + std::string(65536, '1') + "\"}", 400, "invalid request body"},
      {"nothing configured", [] {}, "{}", 400, "not configured — set the server and credentials first"},
      {"no user name", [&] { configure("gw.example.com", "", "vpn.other.example"); }, "{}", 400,
       "not configured — set the server and credentials first"},
      {"no password", [&] { configure("gw.example.com", "mrossi"); }, "{}", 400,
       "no stored password — open settings and save your credentials"},
      {"no keyring", [&] { h_.store.MakeUnavailable("no Secret Service"); }, "{}", 400,
       "noKeyring: no credential store is available, so no password is stored"},
  };
  for (const auto& c : cases) {
    c.setup();
    auto rec = h_.call("POST", "/api/connect", c.body);
    EXPECT_EQ(rec.Status(), c.status) << c.name;
    EXPECT_EQ(rec.Body(), std::string("{\"error\":\"") + c.error + "\"}\n") << c.name;
  }
  EXPECT_EQ(h_.call("GET", "/api/connect").Status(), 405u);
  // No refused request reached the backend.
  EXPECT_TRUE(h_.backend->connects.empty());
}

TEST_F(VpnEndpointTest, ConnectPassesTheStoredCredentials) {
  configure("https://gw.example.com/suite", "mrossi");
  h_.store.PutPassword("mrossi", "s3cret");
  // The key "OTP" in capitals still fills the otp field, and the surrounding spaces are trimmed,
  // as the checks below show.
  auto rec = h_.call("POST", "/api/connect", R"({"OTP":" 123456 "})");
  EXPECT_EQ(rec.Status(), 202u);
  EXPECT_TRUE(rec.Body().starts_with(R"({"state":"connecting",)")) << rec.Body();
  ASSERT_EQ(h_.backend->connects.size(), 1u);
  const vpn::Options& o = h_.backend->connects[0];
  EXPECT_EQ(o.Server, "vpn.gw.example.com");
  EXPECT_EQ(o.Username, "mrossi");
  EXPECT_EQ(o.Password, "s3cret");
  EXPECT_EQ(o.OTP, "123456");
  EXPECT_EQ(o.ServerCert, "pin-sha256:abcd");

  // A backend error is passed through as a 400 carrying its own text.
  h_.backend->connectError = base::Error("already connected — disconnect first");
  auto again = h_.call("POST", "/api/connect", "{}");
  EXPECT_EQ(again.Status(), 400u);
  EXPECT_EQ(again.Body(), "{\"error\":\"already connected — disconnect first\"}\n");
}

TEST_F(VpnEndpointTest, Disconnect) {
  EXPECT_EQ(h_.call("GET", "/api/disconnect").Status(), 405u);
  auto ok = h_.call("POST", "/api/disconnect");
  EXPECT_EQ(ok.Status(), 200u);
  EXPECT_EQ(ok.Body(), std::string(kIdle) + "}\n");
  // A disconnect the backend refuses gives 409 with the backend's text.
  h_.backend->disconnectError = base::Error("not connected");
  auto refused = h_.call("POST", "/api/disconnect");
  EXPECT_EQ(refused.Status(), 409u);
  EXPECT_EQ(refused.Body(), "{\"error\":\"not connected\"}\n");
}

}  // namespace
}  // namespace server
