/*
 * Table tests for the address grammar. They check the public derivations both as free functions
 * and through Config. They then check trimming, splitting, brackets, host and domain, and IP
 * detection on edge cases such as empty or doubled brackets and octets with leading zeros.
 */
#include "config/address.h"

#include <gtest/gtest.h>

#include "config/address_internal.h"
#include "config/config.h"

namespace config {
namespace {

TEST(Address, DerivationsFromTheOstrelAddress) {
  // Each case gives the Ostrel input, then the expected authority, base path, VPN, PBX and PBX
  // authority.
  struct Case {
    std::string ostrel, authority, base, vpn, pbx, pbxAuthority;
  } cases[] = {
      {"gw.example.com/", "gw.example.com:443", "/nuvro", "vpn.gw.example.com", "gw.example.com",
       "gw.example.com:443"},
      {"https://gw.example.com/", "gw.example.com:443", "/nuvro", "vpn.gw.example.com",
       "gw.example.com", "gw.example.com:443"},
      // The PBX does not inherit the Ostrel port.
      {"gw.example.com:8443/suite/", "gw.example.com:8443", "/suite", "vpn.gw.example.com",
       "gw.example.com", "gw.example.com:443"},
      {"10.1.2.3:8443", "10.1.2.3:8443", "/nuvro", "10.1.2.3", "10.1.2.3:8443", "10.1.2.3:8443"},
      {"fe80::1", "[fe80::1]:443", "/nuvro", "[fe80::1]", "[fe80::1]:443", "[fe80::1]:443"},
      {"localhost", "localhost:443", "/nuvro", "localhost", "localhost:443", "localhost:443"},
      {"", "", "", "", "", ""},
      {"https://", "", "", "", "", ""},
      {"  HTTP://gw.example.com:8443/a/b//?x=/y#f  ", "gw.example.com:8443", "/a/b",
       "vpn.gw.example.com", "gw.example.com", "gw.example.com:443"},
      {"[fe80::1]:8443/suite", "[fe80::1]:8443", "/suite", "[fe80::1]", "[fe80::1]:8443",
       "[fe80::1]:8443"},
      {"[::1]", "[::1]:443", "/nuvro", "[::1]", "[::1]:443", "[::1]:443"},
      // A trailing colon names no port.
      {"gw.example.com:", "gw.example.com:443", "/nuvro", "vpn.gw.example.com", "gw.example.com",
       "gw.example.com:443"},
      {"010.001.1.1", "010.001.1.1:443", "/nuvro", "010.001.1.1", "010.001.1.1:443",
       "010.001.1.1:443"},
      {"gw.example.com/?q=1", "gw.example.com:443", "/nuvro", "vpn.gw.example.com",
       "gw.example.com", "gw.example.com:443"},
      {"[]:443", "", "", "", "", ""},
      {"[]", "", "", "", "", ""},
      {"/suite", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("ostrel \"" + c.ostrel + "\"");
    // Only Ostrel is set, so VPN and PBX come from derivation and never from overrides.
    Config cfg{.Ostrel = c.ostrel};
    EXPECT_EQ(OstrelAuthority(c.ostrel), c.authority);
    // The Config methods must agree with the free functions for the same address.
    EXPECT_EQ(cfg.OstrelAuthority(), c.authority);
    EXPECT_EQ(cfg.OstrelBase(), c.base);
    EXPECT_EQ(DeriveVPN(c.ostrel), c.vpn);
    EXPECT_EQ(cfg.VPN(), c.vpn);
    EXPECT_EQ(DerivePBX(c.ostrel), c.pbx);
    EXPECT_EQ(cfg.PBX(), c.pbx);
    // PBXAuthority passes PBX() through OstrelAuthority. A domain PBX therefore gets 443 even when
    // the Ostrel address names 8443.
    EXPECT_EQ(cfg.PBXAuthority(), c.pbxAuthority);
  }
}

TEST(Address, AuthorityWithOtherDefaultPorts) {
  // defaultPort fills in only when the address names no port. An explicit 7443 stays.
  EXPECT_EQ(Authority("gw.example.com", "5061"), "gw.example.com:5061");
  EXPECT_EQ(Authority("gw.example.com:7443", "5061"), "gw.example.com:7443");
  EXPECT_EQ(Authority("[fe80::1]", "5061"), "[fe80::1]:5061");
}

TEST(Address, TrimAndSplit) {
  struct Case {
    // trimmed is trimAddr's expected result; authority and path are splitBase's.
    std::string in, trimmed, authority, path;
  } cases[] = {
      {" https://gw.example.com/ ", "gw.example.com", "gw.example.com", ""},
      {"HtTpS://gw.example.com", "gw.example.com", "gw.example.com", ""},
      {"http://gw.example.com", "gw.example.com", "gw.example.com", ""},
      // Only one scheme prefix is dropped.
      {"https://http://gw", "http://gw", "http:", "//gw"},
      {"ftp://gw", "ftp://gw", "ftp:", "//gw"},
      {"gw.example.com ///", "gw.example.com", "gw.example.com", ""},
      {"gw.example.com /suite/ ", "gw.example.com /suite", "gw.example.com", "/suite"},
      {"gw.example.com/#/suite", "gw.example.com/#/suite", "gw.example.com", ""},
      {"gw.example.com/a/?x#y", "gw.example.com/a/?x#y", "gw.example.com", "/a"},
      {"/", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("address \"" + c.in + "\"");
    EXPECT_EQ(trimAddr(c.in), c.trimmed);
    Base b = splitBase(c.in);
    EXPECT_EQ(b.authority, c.authority);
    EXPECT_EQ(b.path, c.path);
  }
}

TEST(Address, Brackets) {
  struct Case {
    // joined is joinPort with port "443".
    std::string host, unbracketed, bracketed, joined;
  } cases[] = {
      {"gw.example.com", "gw.example.com", "gw.example.com", "gw.example.com:443"},
      {"fe80::1", "fe80::1", "[fe80::1]", "[fe80::1]:443"},
      {"[fe80::1]", "fe80::1", "[fe80::1]", "[fe80::1]:443"},
      {"[[fe80::1]]", "[fe80::1]", "[[fe80::1]]", "[[fe80::1]]:443"},
      {"[gw]", "gw", "gw", "gw:443"},
      {"[", "[", "[", "[:443"},
      {"[]", "", "", ":443"},
      {"", "", "", ":443"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("host \"" + c.host + "\"");
    // "[[fe80::1]]" loses one pair and still holds a colon, so bracket wraps it again. "[" is too
    // short to strip.
    EXPECT_EQ(unbracket(c.host), c.unbracketed);
    EXPECT_EQ(bracket(c.host), c.bracketed);
    // An empty host still joins to ":443", because joinPort does no checking.
    EXPECT_EQ(joinPort(c.host, "443"), c.joined);
  }
}

TEST(Address, HostAndDomain) {
  struct Case {
    // host is hostOf's expected value, and domain is baseDomain applied to that host.
    std::string addr, host, domain;
  } cases[] = {
      {"https://gw.example.com:8443/suite", "gw.example.com", "gw.example.com"},
      {"a.b", "a.b", "a.b"},
      {"localhost:8443", "localhost", ""},
      {"10.1.2.3:8443", "10.1.2.3", ""},
      {"256.1.1.1", "256.1.1.1", "256.1.1.1"},
      {"fe80::1", "[fe80::1]", ""},
      {"[fe80::1]:8443", "[fe80::1]", ""},
      {"[]:8443", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("address \"" + c.addr + "\"");
    EXPECT_EQ(hostOf(c.addr), c.host);
    // baseDomain receives hostOf's bracketed IPv6 form, which must still count as an IP literal.
    EXPECT_EQ(baseDomain(c.host), c.domain);
  }
}

TEST(Address, IPLiterals) {
  struct Case {
    std::string s;
    // dottedQuad and literal are the expected results of isDottedQuad and isIPLiteral.
    bool dottedQuad, literal;
  } cases[] = {
      {"255.255.255.255", true, true},
      {"0.0.0.0", true, true},
      {"010.001.1.1", true, true},
      {"256.1.1.1", false, false},
      {"1.1.1", false, false},
      {"1.1.1.1.1", false, false},
      {"1..1.1", false, false},
      {"1.1.1.a", false, false},
      {"1.1.1.1.", false, false},
      {".1.1.1", false, false},
      {"0001.1.1.1", false, false},
      {"+1.1.1.1", false, false},
      {"", false, false},
      {"[10.1.2.3]", false, true},
      {"fe80::1", false, true},
      {"[fe80::1]", false, true},
      {"[]", false, false},
      {"gw.example.com", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("value \"" + c.s + "\"");
    EXPECT_EQ(isDottedQuad(c.s), c.dottedQuad);
    EXPECT_EQ(isIPLiteral(c.s), c.literal);
  }
}

}  // namespace
}  // namespace config
