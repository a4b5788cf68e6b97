/*
 * Tests the helper that picks the host to ping and the one that reads ping's round-trip time, then
 * the system probe on the loopback interface and on an interface name that does not exist.
 */
#include "vpn/probe.h"

#include <gtest/gtest.h>

namespace vpn {
namespace {

TEST(PingTarget, HostOfTheServer) {
  struct Case {
    const char* server;
    const char* host;
  } cases[] = {
      {"vpn.example.org", "vpn.example.org"},
      {" vpn.example.org:8443\n", "vpn.example.org"},
      {"10.0.0.1:443", "10.0.0.1"},
      {"[2001:db8::1]", "[2001:db8::1]"},
      {"[2001:db8::1]:443", "[2001:db8::1]"},
      {":443", ":443"},
      {"", ""},
  };
  // The cases show that surrounding whitespace is trimmed and that a colon with nothing before it
  // leaves the text whole.
  for (const Case& c : cases) EXPECT_EQ(pingTarget(c.server), c.host) << c.server;
}

TEST(ParsePingTime, ReadsTheRoundTrip) {
  EXPECT_DOUBLE_EQ(parsePingTime("PING 10.99.0.1 (10.99.0.1) 56(84) bytes of data.\n"
                                 "64 bytes from 10.99.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n"),
                   0.045);
  EXPECT_DOUBLE_EQ(parsePingTime("icmp_seq=1 time=12\tms"), 12);
  EXPECT_DOUBLE_EQ(parsePingTime("1 packets transmitted, 0 received, 100% packet loss\n"), 0);
  // A value that is not a number, or no value at all, reads as 0, the same as output with no
  // reply.
  EXPECT_DOUBLE_EQ(parsePingTime("time=abc ms"), 0);
  EXPECT_DOUBLE_EQ(parsePingTime("time= ms"), 0);
}

TEST(SystemProbe, ReadsTheLoopbackInterface) {
  auto probe = systemProbe();
  EXPECT_EQ(probe->ifaceIP("lo"), "127.0.0.1");
  EXPECT_TRUE(probe->readCounters("lo").has_value());
  EXPECT_EQ(probe->ifaceIP("utun-none"), "");
  EXPECT_FALSE(probe->readCounters("utun-none").has_value());
  EXPECT_EQ(probe->pingHost(""), 0);
}

}  // namespace
}  // namespace vpn
