/*
 * Tests Trust, which checks a server's certificate chain against a pinned fingerprint. An empty or
 * unparseable chain fails with a fixed message. With an empty pin, the first certificate is
 * recorded through the callback and held to afterwards, and a padded upper-case pin still matches.
 * adopt accepts only the fingerprint in force. IsPublic and chainsPublicly are checked as well,
 * the certificate cases under OstrelTest with its certDER and fingerprint helpers.
 */
#include "ostrel/trust.h"

#include <gtest/gtest.h>

#include "ostrel/test_support.h"

namespace ostrel {
namespace {

TEST(TrustRecord, PublicInAnyCaseAndSpacing) {
  // IsPublic ignores case and surrounding whitespace, newline included, while an empty string,
  // trailing letters or an inner space fail.
  for (const char* yes : {"public", "PUBLIC", " Public \n"}) EXPECT_TRUE(IsPublic(yes)) << yes;
  for (const char* no : {"", "publicx", "pub lic"}) EXPECT_FALSE(IsPublic(no)) << no;
}

TEST(TrustRecord, NoCertificateAtAll) {
  Trust trust("", "h:443", nullptr);
  EXPECT_EQ(trust.verify({}).Text(), "server presented no certificate");
}

TEST(TrustRecord, UnparseableLeafFailsTheCheck) {
  Trust trust("", "h:443", nullptr);
  // rfind(prefix, 0) == 0 checks only that the text starts with the prefix, whatever parse detail
  // follows it.
  EXPECT_EQ(trust.verify({"not a certificate"}).Text().rfind("unparseable server certificate: ", 0), 0u);
}

class TrustCerts : public testing::OstrelTest {};

TEST_F(TrustCerts, FirstUseRecordsOnceThenHoldsToIt) {
  std::vector<std::string> recorded;
  // The callback's second argument is the recorded fingerprint, so the test collects each one.
  Trust trust("", "127.0.0.1:1", [&](const std::string&, const std::string& r) { recorded.push_back(r); });
  const std::string self1 = certDER("self1");
  // A false error is success: the empty pin lets self1 be accepted on first use.
  EXPECT_FALSE(trust.verify({self1}));
  EXPECT_FALSE(trust.verify({self1}));
  // Only one record after two verifies, because the second finds the fingerprint already pinned.
  EXPECT_EQ(recorded, std::vector<std::string>{fingerprint(self1)});
  EXPECT_EQ(trust.recorded(), fingerprint(self1));
  base::Error changed = trust.verify({certDER("self2")});
  // The mismatch text carries the first 16 characters of the presented fingerprint followed by an
  // ellipsis.
  EXPECT_NE(changed.Text().find("does not match the pinned fingerprint (" +
                                fingerprint(certDER("self2")).substr(0, 16) + "\u2026)"),
            std::string::npos)
      << changed.Text();
}

TEST_F(TrustCerts, UpperCaseFingerprintMatches) {
  std::string upper = fingerprint(certDER("self1"));
  for (char& c : upper) c = static_cast<char>(toupper(c));
  // The pin is space-padded and upper-cased, so this passes only if Trust trims and compares
  // without case.
  Trust trust(" " + upper + " ", "127.0.0.1:1", nullptr);
  EXPECT_FALSE(trust.verify({certDER("self1")}));
}

TEST_F(TrustCerts, PublicMeansTheSystemRootsForTheName) {
  struct Case {
    const char* cert;
    const char* host;
    bool isPublic;
  } cases[] = {
      {"public", "127.0.0.1:443", true},
      {"public", "localhost:8443", true},
      {"public", "[::1]:443", false},
      {"wrongName", "127.0.0.1:443", false},
      {"self1", "127.0.0.1:443", false},
  };
  for (const auto& c : cases) {
    auto pub = chainsPublicly({certDER(c.cert)}, c.host);
    // chainsPublicly can fail, so the result is asserted before it is dereferenced.
    ASSERT_TRUE(pub) << c.cert;
    EXPECT_EQ(*pub, c.isPublic) << c.cert << " for " << c.host;
  }
}

TEST_F(TrustCerts, AdoptTakesOnlyTheRecordInForce) {
  Trust trust("", "127.0.0.1:1", nullptr);
  ASSERT_FALSE(trust.verify({certDER("self1")}));
  // self2 was never recorded, so adopting its fingerprint is refused while self1's is accepted.
  EXPECT_FALSE(trust.adopt(fingerprint(certDER("self2"))));
  EXPECT_TRUE(trust.adopt(fingerprint(certDER("self1"))));
}

}  // namespace
}  // namespace ostrel
