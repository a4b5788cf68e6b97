/*
 * Checks authority shapes, form encoding and URL-safe tokens against fixed expected strings.
 */
#include "ostrel/authority.h"

#include <gtest/gtest.h>

#include "ostrel/form.h"
#include "ostrel/random_token.h"

namespace ostrel {
namespace {

TEST(Authority, ShapesForHeadersNamesAndDisplay) {
  // Each row gives an authority and the expected headerHost, serverName and hostname. Only port
  // 443 drops from the header, and IPv6 hosts lose their brackets only in serverName.
  struct Case {
    const char* authority;
    const char* header;
    const char* name;
    const char* shown;
  } cases[] = {
      {"ostrel.example:443", "ostrel.example", "ostrel.example", "ostrel.example"},
      {"ostrel.example:8443", "ostrel.example:8443", "ostrel.example", "ostrel.example"},
      {"[2001:db8::1]:443", "[2001:db8::1]", "2001:db8::1", "[2001:db8::1]"},
      {"[2001:db8::1]:8443", "[2001:db8::1]:8443", "2001:db8::1", "[2001:db8::1]"},
      {"no-port", "no-port", "no-port", "no-port"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(headerHost(c.authority), c.header) << c.authority;
    EXPECT_EQ(serverName(c.authority), c.name) << c.authority;
    EXPECT_EQ(hostname(c.authority), c.shown) << c.authority;
  }
}

TEST(Form, EncodesKeysInOrderAsGoDoes) {
  // Keys come out sorted and spaces become '+'. Reserved bytes and UTF-8 are percent-encoded,
  // while '~' stays as it is.
  EXPECT_EQ(encodeValues({{"username", {"a b"}}, {"password", {"p&q=r/é~"}}, {"redirectTo", {"/"}}}),
            "password=p%26q%3Dr%2F%C3%A9~&redirectTo=%2F&username=a+b");
}

TEST(RandomToken, IsURLSafeBase64WithoutPadding) {
  EXPECT_EQ(base64URL("\xfb\xff\xbf"), "-_-_");
  // Two bytes give three characters with no '=' padding.
  EXPECT_EQ(base64URL("ab"), "YWI");
  auto token = randomToken(32);
  ASSERT_TRUE(token);
  // 32 bytes are 256 bits, which fill 43 six-bit characters, the last only partly.
  EXPECT_EQ(token->size(), 43u);
}

}  // namespace
}  // namespace ostrel
