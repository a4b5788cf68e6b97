/*
 * Table tests that hold SplitHostPort, JoinHostPort and IsIP to the results and messages Go's net
 * package gives, including each bracket and colon error.
 */
#include "base/net.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(SplitHostPort, MatchesGo) {
  struct Case {
    const char* in;
    const char* host;
    const char* port;
    const char* err;  // empty when it parses
  } cases[] = {
      {"host:80", "host", "80", ""},
      {"host:", "host", "", ""},
      {":80", "", "80", ""},
      {"[::1]:443", "::1", "443", ""},
      {"[::1]:", "::1", "", ""},
      {"[]:1", "", "1", ""},
      {"host", "", "", "address host: missing port in address"},
      {"::1", "", "", "address ::1: too many colons in address"},
      {"[::1]", "", "", "address [::1]: missing port in address"},
      {"[::1", "", "", "address [::1: missing ']' in address"},
      {"[::1]x:1", "", "", "address [::1]x:1: missing port in address"},
      {"[::1]::1", "", "", "address [::1]::1: too many colons in address"},
      {"a[b:1", "", "", "address a[b:1: unexpected '[' in address"},
      {"a]b:1", "", "", "address a]b:1: unexpected ']' in address"},
      {"[a]:1]", "", "", "address [a]:1]: unexpected ']' in address"},
  };
  for (const auto& c : cases) {
    auto r = SplitHostPort(c.in);
    // An empty err marks a case that must parse into the given host and port.
    if (*c.err == '\0') {
      ASSERT_TRUE(r) << c.in << ": " << r.error().Text();
      EXPECT_EQ(r->host, c.host) << c.in;
      EXPECT_EQ(r->port, c.port) << c.in;
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().Text(), c.err);
    }
  }
}

TEST(JoinHostPort, BracketsIPv6) {
  EXPECT_EQ(JoinHostPort("h", "1"), "h:1");
  EXPECT_EQ(JoinHostPort("fe80::1", "443"), "[fe80::1]:443");
}

TEST(IsIP, AsGoParsesThem) {
  for (const char* yes : {"1.2.3.4", "255.255.255.255", "::1", "fe80::1", "::ffff:1.2.3.4"}) {
    EXPECT_TRUE(IsIP(yes)) << yes;
  }
  for (const char* no : {"", "1.2.3", "01.2.3.4", "256.1.1.1", "fe80::1%eth0", "[::1]", "host"}) {
    EXPECT_FALSE(IsIP(no)) << no;
  }
}

}  // namespace
}  // namespace base
