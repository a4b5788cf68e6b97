/*
 * Table tests of the validators: each Case pairs an input with the exact message expected, empty
 * for a valid value, compared through Error::Text, so a reworded message fails here too. The last
 * test checks that Validate reports the server, then the user name, then the pin.
 */
#include "vpn/validate.h"

#include <string>

#include <gtest/gtest.h>

namespace vpn {
namespace {

constexpr const char* kOK = "";
constexpr const char* kHost = "the server is not a valid host name";
constexpr const char* kIPv6 = "the server is not a valid IPv6 address";
constexpr const char* kBrackets = "an IPv6 server must be written in brackets, e.g. [2001:db8::1]";
constexpr const char* kPort = "the server's port must be a number between 1 and 65535";

struct Case {
  std::string input;
  std::string want;  // the message, or empty for a valid value
};

// n copies of c, used to land exactly on or just past a length limit.
std::string label(int n, char c = 'a') { return std::string(n, c); }

TEST(ValidateServer, Table) {
  // 63+1+63+1+63+1+61 is 253 characters, the longest host; with a trailing dot it still passes,
  // with one more letter it is 254 and fails.
  const std::string host253 = label(63) + "." + label(63) + "." + label(63) + "." + label(61);
  // Port cases reach checkPort only after the host part has passed; "[fe80::1%en0]" shows that a
  // zone suffix is refused as IPv6.
  const Case cases[] = {
      {"", "the server is required"},
      {"vpn.example.org", kOK},
      {"VPN.Example.org.", kOK},
      {"vpn.example.org:8443", kOK},
      {"vpn.example.org:+443", kOK},
      {"10.0.0.1", kOK},
      {"10.0.0.1:443", kOK},
      {"localhost", kOK},
      {"[2001:db8::1]", kOK},
      {"[2001:DB8::1]:443", kOK},
      {"[::1]", kOK},
      {"-vpn.example.org", kHost},
      {"vpn..example.org", kHost},
      {".vpn.example.org", kHost},
      {"vpn.example.org..", kHost},
      {"vpn_1.example.org", kHost},
      {"-", kHost},
      {"vpn-.example.org", kHost},
      {"vpn.example.org/x", kHost},
      {"2001:db8::1", kBrackets},
      {"[10.0.0.1]", kIPv6},
      {"[::ffff:10.0.0.1]", kIPv6},
      {"[fe80::1%en0]", kIPv6},
      {"[vpn.example.org]", kIPv6},
      {"[::1]x", kHost},
      {"[::1", kHost},
      {"vpn.example.org:", kPort},
      {"vpn.example.org:0", kPort},
      {"vpn.example.org:65536", kPort},
      {"vpn.example.org:-1", kPort},
      {"vpn.example.org:https", kPort},
      {"[::1]:", kPort},
      {"[::1]:0", kPort},
      {host253 + ".", kOK},
      {host253 + "a", kHost},
      {label(63) + ".org", kOK},
      {label(64) + ".org", kHost},
      {label(262), kHost},
  };
  for (const Case& c : cases) {
    // Streaming the input names the failing row.
    EXPECT_EQ(ValidateServer(c.input).Text(), c.want) << c.input;
  }
}

TEST(ValidateUsername, Table) {
  // The NUL case needs the explicit length 6, since the char* constructor stops at the NUL; 256
  // bytes is the longest name that passes.
  const Case cases[] = {
      {"", "the username is required"},
      {"alice", kOK},
      {"CORP\\alice", kOK},
      {"alice@corp.example", kOK},
      {"Ålice Müller", kOK},
      {"al\xff" "ice", kOK},
      {"al\xc2\x85ice", kOK},
      {label(256), kOK},
      {label(257), "the username is not valid"},
      {" alice", "the username is not valid"},
      {"alice\t", "the username is not valid"},
      {"alice\xc2\xa0", "the username is not valid"},
      {"\xe3\x80\x80" "alice", "the username is not valid"},
      {"ali\nce", "the username is not valid"},
      {"ali\x7f" "ce", "the username is not valid"},
      {std::string("ali\0ce", 6), "the username is not valid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidateUsername(c.input).Text(), c.want) << c.input;
  }
}

TEST(ValidateServerCert, Table) {
  constexpr const char* kBad =
      "the certificate pin is not in a form openconnect accepts (pin-sha256:…, sha256:…, sha1:… "
      "or a hex SHA-1)";
  // The pin-sha256 body takes 4 to 43 base64 characters and at most two '=': 43 'A' plus '='
  // passes, 44 'A' or three '=' fail; "abc" has fewer than four hex digits.
  const Case cases[] = {
      {"", kOK},
      {"ABCD", kOK},
      {"abc", kBad},
      {"pin-sha256:" + label(43, 'A') + "=", kOK},
      {"pin-sha256:abc+/==", kOK},
      {"pin-sha256:" + label(44, 'A'), kBad},
      {"pin-sha256:abc", kBad},
      {"pin-sha256:" + label(8, 'A') + "===", kBad},
      {"sha256:" + label(64, 'f'), kOK},
      {"sha256:" + label(65, 'f'), kBad},
      {"SHA256:ABCD", kBad},
      {"sha1:" + label(40, '0'), kOK},
      {"sha1:" + label(41, '0'), kBad},
      {label(40, 'e'), kOK},
      {label(41, 'e'), kBad},
      {"abcg", kBad},
      {"ABCD\n", kBad},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidateServerCert(c.input).Text(), c.want) << c.input;
  }
}

TEST(Validate, ReportsTheFirstFailureInFieldOrder) {
  // Once server and user are set only the pin "x" is invalid, so each step exposes the next check
  // in order.
  Options o{.Server = "", .Username = "", .ServerCert = "x"};
  EXPECT_EQ(Validate(o).Text(), "the server is required");
  o.Server = "vpn.example.org";
  EXPECT_EQ(Validate(o).Text(), "the username is required");
  o.Username = "alice";
  EXPECT_NE(Validate(o).Text().find("certificate pin"), std::string::npos);
  o.ServerCert = "";
  // All fields valid gives an empty Error, which tests false.
  EXPECT_FALSE(Validate(o));
}

}  // namespace
}  // namespace vpn
