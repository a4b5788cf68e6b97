/*
 * Checks certificate pinning on both kinds of connection, the HTTPS calls to the server and the
 * PBX's TLS dial, against the fake. The parameterized suite runs every PinCase for every Peer: it
 * sets that peer's pin in Settings, connects twice, and compares the refusal text and the
 * recorder's calls, kept in pins, with the case. The fixed tests cover a certificate changing
 * within one session, a full handshake on every connection, the PBX being dialled only after a
 * sign-in, and how Configure treats a pin the session itself recorded compared with any other.
 */
#include <gtest/gtest.h>

#include "ostrel/features.h"
#include "ostrel/session.h"
#include "ostrel/softphone.h"
#include "ostrel/errors.h"
#include "ostrel/test_support.h"
#include "ostrel/trust.h"

namespace ostrel {
namespace {

// Which connection a case exercises: Ostrel goes through FetchAccount, PBX through DialTLS.
enum class Peer { Ostrel, PBX };

struct PinCase {
  const char* name;
  const char* want;       // the configured record: "" none, "self1" its fingerprint, else as is
  const char* served;     // the certificate the peer presents
  const char* recorded;   // what the recorder is called with: "" not at all, "served" its fingerprint
  const char* refusal;    // the start of the refusal, or "" when the connection is accepted
};

// " PUBLIC ", with spaces and capitals, must still be taken as the public record, since the case
// expects the downgrade refusal; "wrongName" shows that a public certificate for another name is
// recorded by its fingerprint rather than as public.
const PinCase kPinCases[] = {
    {"first use pins the fingerprint", "", "self1", "served", ""},
    {"a changed self-signed certificate is refused", "self1", "self2", "",
     "certificate for %s does not match the pinned fingerprint (%f\u2026): the appliance may have "
     "been replaced. If this was expected \u2014 a reissued self-signed certificate \u2014 save "
     "the connection settings again, which clears the record so the new one is accepted"},
    {"an upgrade to a public certificate records public", "self1", "public", "public", ""},
    {"a downgrade from public is refused", " PUBLIC ", "self1", "",
     "certificate for %s no longer validates against the system trust store (%f\u2026): this host "
     "presented a publicly-trusted certificate before, and a self-signed one is a downgrade"},
    {"first use of a public certificate records public", "", "public", "public", ""},
    {"a public certificate for another name is pinned", "", "wrongName", "served", ""},
    {"the pinned certificate is accepted quietly", "self1", "self1", "", ""},
};

class Pinning : public testing::OstrelTest,
                public ::testing::WithParamInterface<std::tuple<Peer, PinCase>> {
 protected:
  std::string record(const std::string& name) {
    // Only the two self-signed names become fingerprints; "", "public" and " PUBLIC " pass as they
    // are, so "" leaves the peer without a record.
    return name == "self1" || name == "self2" ? fingerprint(certDER(name)) : name;
  }

  // Connects to the peer once; for the PBX, also checks that the connection carries bytes.
  base::Error connect(Session& client, Peer peer) {
    if (peer == Peer::Ostrel) {
      auto account = FetchAccount(client, {});
      // The account itself is not needed, only whether the call got through.
      return account ? base::Error() : account.error();
    }
    auto pbx = client.DialTLS({});
    if (!pbx) return pbx.error();
    EXPECT_EQ(pbx->authority, fake.pbxAuthority());
    // Write gives an empty error on success.
    EXPECT_FALSE(pbx->conn->Write("ping"));
    char buf[4];
    size_t got = 0;
    // One Read may return fewer bytes than asked, so reading goes on until four bytes have
    // arrived, a read fails or a read returns 0.
    while (got < sizeof buf) {
      auto n = pbx->conn->Read(buf + got, sizeof buf - got);
      if (!n || *n == 0) break;
      got += *n;
    }
    // The fake PBX echoes the bytes back, which shows that the accepted connection carries data.
    EXPECT_EQ(std::string(buf, got), "ping");
    return {};
  }
};

TEST_P(Pinning, RecordsAndRefusals) {
  // Each run pairs one peer with one case: 2 peers by 7 cases make 14 runs.
  auto [peer, c] = GetParam();
  fake.setModes(std::string("{\"cert\":\"") + c.served + "\"}");
  Settings s = settings();
  (peer == Peer::Ostrel ? s.OstrelPin : s.PBXPin) = record(c.want);
  auto client = makeSession(s);

  base::Error e = connect(*client, peer);
  const std::string authority = peer == Peer::Ostrel ? fake.ostrelAuthority() : fake.pbxAuthority();
  if (std::string(c.refusal).empty()) {
    EXPECT_FALSE(e) << e.Text();
  } else {
    std::string want = c.refusal;
    // For a PBX case the expected text is e.g. "certificate for <pbx authority> does not match
    // ..." with %f replaced by the first 16 characters of the served certificate's fingerprint.
    want.replace(want.find("%s"), 2, authority);
    want.replace(want.find("%f"), 2, fingerprint(certDER(c.served)).substr(0, 16));
    // A refusal on the server's side comes wrapped in "cannot reach Ostrel at <authority>: "; the
    // PBX's comes bare.
    if (peer == Peer::Ostrel) want = "cannot reach Ostrel at " + authority + ": " + want;
    EXPECT_EQ(e.Text(), want);
  }
  // A second connection of the same session records nothing more.
  fake.control("POST", "/disconnect");
  // Its result is not checked: only whether it records anything more counts.
  connect(*client, peer);

  std::string recorded = c.recorded;
  if (recorded == "served") recorded = fingerprint(certDER(c.served));
  std::vector<std::pair<std::string, std::string>> want;
  if (!recorded.empty()) want.emplace_back(authority, recorded);
  // Exactly one recorder call, or none, after two connections: the second handshake must not
  // record again.
  EXPECT_EQ(peer == Peer::Ostrel ? pins.ostrel : pins.pbx, want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pinning, ::testing::Combine(::testing::Values(Peer::Ostrel, Peer::PBX),
                                       ::testing::ValuesIn(kPinCases)),
    [](const auto& info) {
      // E.g. PBX with "first use pins the fingerprint" gives "PBX_first_use_pins_the_fingerprint":
      // every character that is not a letter or digit becomes '_', as test names allow no others.
      std::string name = std::get<0>(info.param) == Peer::Ostrel ? "Ostrel_" : "PBX_";
      for (const char* p = std::get<1>(info.param).name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

TEST_F(Pinning, AChangedCertificateIsRefusedOnTheNextConnectionOfTheSession) {
  auto client = makeSession();
  // The session's first handshake records the certificate the fake presents at the start.
  ASSERT_TRUE(FetchAccount(*client, {}));
  // Nothing is reconfigured, so the refusal shows that the pin recorded by the first handshake
  // already applies to later connections of the same session.
  fake.setModes(R"({"cert":"self2"})");  // the fake also ends every open connection
  auto again = FetchAccount(*client, {});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().Text().find("does not match the pinned fingerprint"), std::string::npos)
      << again.error().Text();
}

// A resumed TLS session presents no certificate, so it would pass without the check.
TEST_F(Pinning, EveryConnectionMakesAFullHandshake) {
  // Each round makes one server and one PBX connection after disconnecting, so two rounds must
  // count two full handshakes of each kind and no resumed one.
  auto client = makeSession();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(FetchAccount(*client, {}));
    fake.control("POST", "/disconnect");
    ASSERT_TRUE(client->DialTLS({}));
  }
  EXPECT_EQ(fake.counter("handshakes"), 2);
  EXPECT_EQ(fake.counter("pbxHandshakes"), 2);
  EXPECT_EQ(fake.counter("resumedHandshakes"), 0);
}

TEST_F(Pinning, ThePBXIsReachedOnlyBySignedInClients) {
  Settings s = settings();
  s.Password = "wrong";
  // A failed sign-in refuses the dial with kRejected before the PBX is contacted at all, hence no
  // PBX handshake.
  auto refused = makeSession(s)->DialTLS({});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kRejected));
  EXPECT_EQ(fake.counter("pbxHandshakes"), 0);

  s = settings();
  // An empty PBX address gives kNotConfigured.
  s.PBX = "";
  auto unconfigured = makeSession(s)->DialTLS({});
  ASSERT_FALSE(unconfigured);
  EXPECT_TRUE(unconfigured.error().Is(kNotConfigured));
}

// The record that a session's first handshake made comes back through Configure; taking it
// must not cost the session or a sign-in under way.
TEST_F(Pinning, TheSessionsOwnRecordComingBackKeepsTheSession) {
  fake.setModes(R"({"sso":{"enabled":true}})");
  auto client = makeSession();
  // BeginSignIn's request makes the session's first handshake, which records the server pin.
  auto url = client->BeginSignIn({}, testing::kCallback, "");
  ASSERT_TRUE(url) << url.error().Text();
  ASSERT_EQ(pins.ostrel.size(), 1u);

  Settings s = settings();
  s.OstrelPin = pins.ostrel[0].second;
  // Configure gets exactly the pin the session recorded itself, in the middle of the sign-in.
  client->Configure(s);

  base::Error done = client->CompleteSignIn({}, testing::queryOf(fake.visit(*url)));
  EXPECT_FALSE(done) << done.Text();
  EXPECT_TRUE(FetchFeatures(*client, {}).Known);
  // One successful exchange and no password login show that the sign-in begun before Configure was
  // completed, not started over.
  EXPECT_EQ(fake.counter("exchangesOK"), 1);
  EXPECT_EQ(fake.counter("logins"), 0);
}

TEST_F(Pinning, BothOwnRecordsComingBackKeepTheSession) {
  auto client = makeSession();
  // One DialTLS signs in to the server and dials the PBX, recording one pin for each.
  ASSERT_TRUE(client->DialTLS({}));
  ASSERT_EQ(pins.ostrel.size(), 1u);
  ASSERT_EQ(pins.pbx.size(), 1u);
  Settings s = settings();
  s.OstrelPin = pins.ostrel[0].second;
  s.PBXPin = pins.pbx[0].second;
  client->Configure(s);
  ASSERT_TRUE(client->DialTLS({}));
  EXPECT_TRUE(FetchFeatures(*client, {}).Known);
  // A single login shows that the second dial and the feature call reused the first session.
  EXPECT_EQ(fake.counter("logins"), 1);
}

TEST_F(Pinning, AnotherRecordStartsAFreshSession) {
  auto client = makeSession();
  ASSERT_TRUE(FetchFeatures(*client, {}).Known);
  Settings s = settings();
  // A pin other than the one recorded: the fake still presents self1, so the new session's
  // connection is refused.
  s.OstrelPin = fingerprint(certDER("self2"));
  client->Configure(s);
  EXPECT_EQ(FetchFeatures(*client, {}).Reason, "unreachable");
  // The count stays at 1: the fresh session never got as far as a login.
  EXPECT_EQ(fake.counter("logins"), 1);
}

}  // namespace
}  // namespace ostrel
