/*
 * Checks an address in a fixed order and returns the sentence of the first check that fails. Byte
 * checks come first: length, UTF-8, forbidden characters and backslash. Then the address is parsed
 * and rules for its scheme apply. A mailto address needs a recipient and may carry only to, cc,
 * bcc, subject and body headers, whatever their case. An http or https address needs a host, no
 * user part and no percent sign in the host.
 */
#include "server/open_url.h"

#include "base/quote.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "server/weburl.h"

namespace server {
namespace {

// The limit counts bytes, not characters, so 1024 two-byte characters already reach it.
constexpr size_t kMaxAddress = 2048;

// Spaces, controls (C0, DEL and C1), the double quote and angle brackets. The address is
// valid UTF-8 here, so C1 controls appear as U+0080..U+009F, encoded 0xC2 0x80..0x9F.
bool holdsForbiddenCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c <= 0x20 || c == '"' || c == '<' || c == '>' || c == 0x7f) return true;
    // Because the UTF-8 is valid, the byte after 0xC2 is at least 0x80, so comparing it with 0x9F
    // covers U+0080..U+009F. For example, "\xc2\x85" is refused and "\xc2\xa0" passes.
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f) return true;
  }
  return false;
}

bool allowedMailHeader(const std::string& key) {
  // Lowering the key lets "Body" or "BODY" match "body", as the test's Body=There case expects.
  std::string k = base::ToLower(key);
  return k == "to" || k == "cc" || k == "bcc" || k == "subject" || k == "body";
}

}  // namespace

base::Error checkOpenURL(std::string_view address) {
  if (address.empty()) return base::Error("an address is required");
  if (address.size() > kMaxAddress) {
    return base::Error("the address is longer than " + std::to_string(kMaxAddress) + " bytes");
  }
  if (!base::ValidUTF8(address)) return base::Error("the address is not valid UTF-8");
  if (holdsForbiddenCharacter(address)) {
    return base::Error("the address holds a space, a control character, a quote or an angle bracket");
  }
  if (address.find('\\') != std::string_view::npos) return base::Error("the address holds a backslash");
  auto u = parseWebURL(address);
  if (!u) return base::Error("the address cannot be read");
  if (u->scheme == "mailto") {
    if (u->opaque.empty()) return base::Error("a mail address is required");
    auto keys = queryKeys(u->rawQuery);
    if (!keys) return base::Error("the mail address's headers cannot be read");
    for (const std::string& key : *keys) {
      if (!allowedMailHeader(key)) return base::Error("a mail address may not carry " + base::Quote(key));
    }
    return {};
  }
  if (u->scheme != "http" && u->scheme != "https") {
    return base::Error("only http, https and mailto addresses are opened");
  }
  if (!u->opaque.empty() || u->host.empty()) return base::Error("a web address needs a host");
  if (u->hasUser) return base::Error("a web address may not carry a user name");
  if (u->host.find('%') != std::string::npos) return base::Error("a web address's host may not be escaped");
  return {};
}

}  // namespace server
