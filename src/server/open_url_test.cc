/*
 * Runs checkOpenURL over a table of cases, each an address and the exact error text it should
 * give, with an empty text for an address that is accepted. The loop compares the Text() of each
 * result and prints the address when they differ. The cases reach each refusal in checkOpenURL in
 * turn. They also show accepted forms: an upper-case scheme and host, a port, an IPv6 literal, a
 * non-ASCII host, and mail headers in mixed case.
 */
#include "server/open_url.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(CheckOpenURL, Cases) {
  const std::string tooLong = "https://example.com/" + std::string(2048, 'a');
  struct Case {
    std::string address;
    // An accepted case expects Text() of the returned error to be the empty string.
    const char* error;  // empty when the address may be opened
  } cases[] = {
      {"https://example.com/path?q=1#top", ""},
      {"HTTPS://Example.com", ""},
      {"http://example.com:8080/x", ""},
      {"https://[fe80::1]:443/", ""},
      {"https://caff\xc3\xa8.example/", ""},
      {"mailto:someone@example.com?subject=Hi&Body=There", ""},
      {"mailto:a@example.com?cc=b@example.com&bcc=c@example.com&to=d@example.com", ""},
      {"", "an address is required"},
      {tooLong, "the address is longer than 2048 bytes"},
      {"https://example.com/\xff", "the address is not valid UTF-8"},
      {"https://example.com/ ", "the address holds a space, a control character, a quote or an angle bracket"},
      {"https://example.com/\x01", "the address holds a space, a control character, a quote or an angle bracket"},
      {"https://example.com/\"", "the address holds a space, a control character, a quote or an angle bracket"},
      {"https://example.com/<b>", "the address holds a space, a control character, a quote or an angle bracket"},
      {"https://example.com/\xc2\x85", "the address holds a space, a control character, a quote or an angle bracket"},
      {"https://example.com\\@evil.example", "the address holds a backslash"},
      {"https://exa{mple.com", "the address cannot be read"},
      {"https://example.com:port", "the address cannot be read"},
      {"https://example.com/%zz", "the address cannot be read"},
      {":nothing", "the address cannot be read"},
      {"file:///etc/passwd", "only http, https and mailto addresses are opened"},
      {"javascript:alert(1)", "only http, https and mailto addresses are opened"},
      {"example.com", "only http, https and mailto addresses are opened"},
      {"mailto:?to=a@example.com", "a mail address is required"},
      {"mailto:a@example.com?subject=%zz", "the mail address's headers cannot be read"},
      {"mailto:a@example.com?subject=x;y", "the mail address's headers cannot be read"},
      {"mailto:a@example.com?attach=/etc/passwd", "a mail address may not carry \"attach\""},
      {"http:example.com", "a web address needs a host"},
      {"https:///path", "a web address needs a host"},
      {"https://user@example.com", "a web address may not carry a user name"},
      {"https://:pw@example.com", "a web address may not carry a user name"},
      {"https://ex%25ample.com", "a web address's host may not be escaped"},
  };
  for (const auto& c : cases) {
    base::Error e = checkOpenURL(c.address);
    // All cases share one test, so streaming the address names the case that failed.
    EXPECT_EQ(e.Text(), c.error) << c.address;
  }
}

}  // namespace
}  // namespace server
