/*
 * Checks the recorder against a real configuration file. Two recorders on one ConfigStore, for the
 * Ostrel and PBX fields, must both keep their records when they write at once. A recorder must
 * also write nothing for a host other than the configured one, or for a record that sameRecord
 * counts as equal.
 */
#include "server/trust_recorder.h"

#include <thread>

#include <gtest/gtest.h>

#include "server/test_harness.h"

namespace server {
namespace {

const std::string kOstrelPin(64, 'a');
const std::string kPbxPin(64, 'b');

class TrustRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::Config c;
    c.Ostrel = "gw.example.com:8443/suite";
    c.Username = "mrossi";
    ASSERT_FALSE(config::Save(c));
  }
  ConfigStore config_{config::FilePath()};
  ostrel::PinRecorder ostrel_ = trustRecorder(config_, "Ostrel", &config::Config::OstrelCert,
                                              &config::Config::OstrelAuthority);
  ostrel::PinRecorder pbx_ =
      trustRecorder(config_, "PBX", &config::Config::PbxCert, &config::Config::PBXAuthority);
};

// Each thread does its own read-modify-write of the same file; both records surviving shows that
// neither write overwrote the other's field.
TEST_F(TrustRecorderTest, RecordsBothServersAtOnce) {
  std::thread a([&] { ostrel_("gw.example.com:8443", kOstrelPin); });
  std::thread b([&] { pbx_("gw.example.com:443", kPbxPin); });
  a.join();
  b.join();
  config::Config c = config::Load().config;
  EXPECT_EQ(c.OstrelCert, kOstrelPin);
  EXPECT_EQ(c.PbxCert, kPbxPin);
}

TEST_F(TrustRecorderTest, WritesNothingForAnotherServerOrTheSameRecord) {
  ostrel_("old.example.com:443", kOstrelPin);
  EXPECT_EQ(config::Load().config.OstrelCert, "");

  config::Config c = config::Load().config;
  // By the test's expectation, "public" and the stored "PUBLIC " count as the same record, so the
  // stored value is kept as it is.
  c.OstrelCert = "PUBLIC ";
  ASSERT_FALSE(config::Save(c));
  ostrel_("gw.example.com:8443", "public");
  EXPECT_EQ(config::Load().config.OstrelCert, "PUBLIC ") << "the same record is not saved again";
  ostrel_("gw.example.com:8443", kOstrelPin);
  EXPECT_EQ(config::Load().config.OstrelCert, kOstrelPin);
}

}  // namespace
}  // namespace server
