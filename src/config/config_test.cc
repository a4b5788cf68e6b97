/*
 * Checks what Config's accessors answer: overrides that are trimmed before use, fallbacks derived
 * from Ostrel, notification switches stored as "off" flags, and when a certificate record counts
 * as present.
 */
#include "config/config.h"

#include <gtest/gtest.h>

namespace config {
namespace {

TEST(Config, OverridesWinTrimmed) {
  Config c{.Ostrel = "gw.example.com",
           .VpnServer = "  vpn.other.com ",
           .PbxServer = " pbx.other.com:5443 "};
  EXPECT_EQ(c.VPN(), "vpn.other.com");
  EXPECT_EQ(c.PBX(), "pbx.other.com:5443");
  // An override that carries a port keeps that port in the authority.
  EXPECT_EQ(c.PBXAuthority(), "pbx.other.com:5443");

  c.VpnServer = " \t";
  c.PbxServer = " ";
  EXPECT_EQ(c.VPN(), "vpn.gw.example.com") << "a blank override falls back to the derived value";
  EXPECT_EQ(c.PBX(), "gw.example.com");
  // The derived PBX has no port, so the authority gets ":443" added.
  EXPECT_EQ(c.PBXAuthority(), "gw.example.com:443");
}

TEST(Config, NotificationSwitchesAreNegated) {
  Config c;
  EXPECT_TRUE(c.ChatNotifications());
  EXPECT_TRUE(c.CalendarNotifications());
  EXPECT_TRUE(c.OstrelNotifications());
  c.NotifyChatOff = c.NotifyCalendarOff = c.NotifyOstrelOff = true;
  EXPECT_FALSE(c.ChatNotifications());
  EXPECT_FALSE(c.CalendarNotifications());
  EXPECT_FALSE(c.OstrelNotifications());
}

TEST(Config, OstrelTrustRecorded) {
  struct Case {
    std::string cert;
    bool recorded;
  } cases[] = {{"", false}, {" \n", false}, {"public", true}, {std::string(64, 'a'), true}};
  for (const auto& c : cases) {
    EXPECT_EQ(Config{.OstrelCert = c.cert}.OstrelTrustRecorded(), c.recorded) << c.cert;
  }
}

}  // namespace
}  // namespace config
