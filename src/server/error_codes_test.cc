/*
 * Pins the error codes from two sides. The first test checks each code's prefix and status in the
 * table. The second checks the exact JSON body and status a client sees when each refusal is
 * provoked through the server harness. Each of its cases gets a fresh harness over a saved
 * configuration for alice at gw.example.com, then breaks the secret store or the VPN before
 * posting.
 */
#include "server/error_codes.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "server/test_harness.h"
#include "vpn/allowlist.h"

namespace server {
namespace {

using secret::testing::Operation;

TEST(ErrorCodes, EachCodeHasItsPrefixAndStatus) {
  // Repeats the table by hand, so changing a prefix or status needs a matching change here.
  // kPasswordNotKept and kPasswordNotMoved share the passwordNotMoved prefix and differ only in
  // status.
  struct Case {
    ErrorCode code;
    std::string_view prefix;
    unsigned status;
  } cases[] = {
      {ErrorCode::kNoKeyring, "noKeyring", 400},
      {ErrorCode::kServerNotAllowed, "serverNotAllowed", 400},
      {ErrorCode::kPasswordNotKept, "passwordNotMoved", 400},
      {ErrorCode::kPasswordNotMoved, "passwordNotMoved", 500},
      {ErrorCode::kPasswordNotStored, "passwordNotStored", 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prefixOf(c.code), c.prefix);
    EXPECT_EQ(statusOf(c.code), c.status) << c.prefix;
    EXPECT_EQ(coded(c.code, "why").text, std::string(c.prefix) + ": why");
  }
  // An ordinary error without the allow-list marker is not coded.
  EXPECT_FALSE(codedVPNError(base::Error("the username is required")));
}

// Each code as the interface receives it, byte for byte.
TEST(ErrorCodes, OnTheWire) {
  struct Case {
    const char* name;
    std::function<void(testing::Harness&)> setup;
    const char* path;
    const char* body;
    unsigned status;
    const char* reply;
  } cases[] = {
      {"noKeyring", [](testing::Harness& h) { h.store.MakeUnavailable("no Secret Service"); },
       "/api/connect", "{}", 400,
       R"({"error":"noKeyring: no credential store is available, so no password is stored"})"},
      {"serverNotAllowed",
       [](testing::Harness& h) {
         // A stored password gets the connect past the keyring check, so the answer comes from the
         // backend's allow-list refusal.
         h.store.PutPassword("alice", "secret");
         h.backend->connectError = vpn::notAllowed("vpn.example.org");
       },
       "/api/connect", "{}", 400,
       R"({"error":"serverNotAllowed: vpn.example.org is not among the VPN servers this )"
       R"(computer's administrator allows"})"},
      {"password not kept", [](testing::Harness&) {}, "/api/config",
       R"({"ostrel":"gw.example.com","username":"bob"})", 400,
       R"({"error":"passwordNotMoved: no stored password"})"},
      {"password not moved",
       [](testing::Harness& h) {
         // Here alice has a password, so renaming to bob tries to move it, and the failing Set
         // makes it a 500. In the case before, no password exists and the same rename is refused
         // with 400.
         h.store.PutPassword("alice", "secret");
         h.store.FailOn(Operation::Set, base::Error("keyring store failed: locked"));
       },
       "/api/config", R"({"ostrel":"gw.example.com","username":"bob"})", 500,
       R"({"error":"passwordNotMoved: keyring store failed: locked"})"},
      {"password not stored",
       [](testing::Harness& h) {
         // There is no rename here: the typed password is stored under alice itself, and that Set
         // fails.
         h.store.FailOn(Operation::Set, base::Error("keyring store failed: locked"));
       },
       "/api/config", R"({"ostrel":"gw.example.com","username":"alice","password":"pw"})", 500,
       R"({"error":"passwordNotStored: keyring store failed: locked"})"},
  };
  for (const auto& c : cases) {
    testing::Harness h;
    config::Config saved;
    saved.Ostrel = "gw.example.com";
    saved.Username = "alice";
    ASSERT_FALSE(config::Save(saved));
    c.setup(h);
    auto rec = h.call("POST", c.path, c.body);
    EXPECT_EQ(rec.Status(), c.status) << c.name;
    // Every error body ends with a newline after the JSON.
    EXPECT_EQ(rec.Body(), std::string(c.reply) + "\n") << c.name;
  }
}

}  // namespace
}  // namespace server
