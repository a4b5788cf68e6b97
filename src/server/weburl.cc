/*
 * Checks an address by the rules of Go's net/url parser and keeps only the pieces the server's
 * checks use. parseWebURL strips and checks the fragment, rejects control characters, then takes
 * off the scheme and the query. What is left is read either as an opaque part or as an authority
 * plus a path. The authority's host goes through parseHost, which splits out a bracketed literal,
 * an optional port and an escaped zone, and its user part goes through validUserinfo. Every piece
 * passes through unescape, whose Mode decides which escapes and raw bytes are allowed; only the
 * decoded host is kept.
 */
#include "server/weburl.h"

#include <algorithm>
#include <vector>

#include "base/strings.h"
#include "httpd/escape.h"

namespace server {
namespace {

// Only Host and Zone change unescape's behaviour; the other modes accept any well-formed escape
// and any raw byte.
enum class Mode { Host, Zone, Path, UserPassword, Fragment, Query };

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character isHex accepted; OR-ing 0x20 folds 'A'..'F' onto 'a'..'f', so 'C' gives 12.
int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether c must be escaped in a host (the only mode whose raw characters are checked).
bool hostNeedsEscape(unsigned char c) {
  if (isAlnum(c)) return false;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case ';': case '=': case ':': case '[': case ']': case '<': case '>': case '"':
    case '-': case '_': case '.': case '~':
      return false;
    default:
      return true;
  }
}

// Go's unescape: the checks only (the decoded host is all that is kept).
base::Result<std::string> unescape(std::string_view s, Mode mode) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      // A '%' needs two more characters, both hex digits: "%4" at the end of s fails, and so does
      // "%zz".
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return base::Fail("invalid URL escape");
      }
      int v = hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]);
      // "%25" is an escaped percent sign and stays allowed in both host modes, which lets a zone
      // such as "%25eth0" through.
      bool pct25 = s.substr(i, 3) == "%25";
      // In a host only bytes of multi-byte characters may be escaped (and %25 in a zone).
      if (mode == Mode::Host && v < 0x80 && !pct25) return base::Fail("invalid URL escape");
      // In a zone an escaped byte is refused only where hostNeedsEscape would refuse it raw, with
      // space also allowed: "%20" passes and "%2F" ('/') fails.
      if (mode == Mode::Zone && !pct25 && v != ' ' && hostNeedsEscape(static_cast<unsigned char>(v))) {
        return base::Fail("invalid URL escape");
      }
      // The decoded byte is appended as is, so escaped multi-byte characters come out as raw UTF-8
      // bytes.
      out += static_cast<char>(v);
      i += 3;
      continue;
    }
    // Raw bytes of 0x80 and above pass in a host, so unescaped UTF-8 names are accepted.
    if ((mode == Mode::Host || mode == Mode::Zone) && c < 0x80 && hostNeedsEscape(c)) {
      return base::Fail("invalid character in host name");
    }
    out += static_cast<char>(c);
    ++i;
  }
  return out;
}

bool validOptionalPort(std::string_view p) {
  // An empty remainder means no port; otherwise a ':' followed by digits only, so ":" alone is
  // valid and ":8a" is not.
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  for (char c : p.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

base::Result<std::string> parseHost(std::string_view host) {
  // A bracketed literal such as "[fe80::1%25eth0]:8080": the last ']' closes it, and what follows
  // must be an optional port.
  if (host.starts_with('[')) {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return base::Fail("missing ']' in host");
    if (!validOptionalPort(host.substr(close + 1))) return base::Fail("invalid port after host");
    // The zone starts at the first "%25" inside the brackets. The address before it, the zone and
    // the text from ']' on are each checked in their own mode and joined again, so a zone may hold
    // characters the address may not.
    size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      auto a = unescape(host.substr(0, zone), Mode::Host);
      auto b = unescape(host.substr(zone, close - zone), Mode::Zone);
      auto c = unescape(host.substr(close), Mode::Host);
      if (!a || !b || !c) return base::Fail("invalid URL escape");
      return *a + *b + *c;
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    // Without brackets, whatever follows the last colon must be a port: "host:80" passes and
    // "host:http" fails.
    if (!validOptionalPort(host.substr(colon))) return base::Fail("invalid port after host");
  }
  return unescape(host, Mode::Host);
}

// '%' is accepted raw here and its escapes are checked by the unescape call that follows; '@' is
// allowed because only the last '@' of the authority ends the user part.
bool validUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if (isAlnum(c)) continue;
    switch (c) {
      case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&': case '\'':
      case '(': case ')': case '*': case '+': case ',': case ';': case '=': case '%': case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

base::Result<WebURL> parseWebURL(std::string_view raw) {
  // The fragment is cut off first, so a '#' ends the query and the path; only its escapes are
  // checked.
  size_t hash = raw.find('#');
  std::string_view rest = raw.substr(0, hash);
  if (hash != std::string_view::npos && !unescape(raw.substr(hash + 1), Mode::Fragment)) {
    return base::Fail("invalid URL escape");
  }
  for (unsigned char c : rest) {
    if (c < 0x20 || c == 0x7f) return base::Fail("invalid control character in URL");
  }
  WebURL u;
  // The lone "*" target yields an empty WebURL.
  if (rest == "*") return u;
  // The scheme: letters first, then letters, digits, "+", "-" or "." up to a colon.
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (letter || (other && i > 0)) continue;
    if (c == ':') {
      if (i == 0) return base::Fail("missing protocol scheme");
      u.scheme = base::ToLower(rest.substr(0, i));
      rest.remove_prefix(i + 1);
    }
    break;
  }
  // A single trailing '?' with no other '?' is dropped and leaves rawQuery empty; otherwise
  // everything after the first '?' is the query, so "a?b?" keeps "b?".
  if (rest.ends_with('?') && std::count(rest.begin(), rest.end(), '?') == 1) {
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  // Without a leading slash, an address with a scheme is opaque: "mailto:x" gives opaque "x".
  if (!rest.starts_with('/')) {
    if (!u.scheme.empty()) {
      u.opaque = rest;
      return u;
    }
    // Reached only when no scheme was found, as with "1a:b", whose colon would otherwise read as
    // one.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return base::Fail("first path segment in URL cannot contain colon");
    }
  }
  // An authority follows "//"; without a scheme, "///x" stays a path.
  if (rest.starts_with("//") && (!u.scheme.empty() || !rest.starts_with("///"))) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    // The last '@' splits the user part from the host, so "a@b@host" gives host "host" and user
    // part "a@b".
    size_t at = authority.rfind('@');
    auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!host) return base::Fail(host.error());
    u.host = std::move(*host);
    if (at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      if (!validUserinfo(userinfo)) return base::Fail("net/url: invalid userinfo");
      if (!unescape(userinfo, Mode::UserPassword)) return base::Fail("invalid URL escape");
      u.hasUser = true;
    }
  }
  // The path's escapes are only checked; nothing of it is kept.
  if (!unescape(rest, Mode::Path)) return base::Fail("invalid URL escape");
  return u;
}

// The values are dropped; the keys are moved out of the parsed pairs in order.
base::Result<std::vector<std::string>> queryKeys(std::string_view rawQuery) {
  httpd::ParsedQuery q = httpd::ParseQuery(rawQuery);
  if (q.malformed) return base::Fail("invalid query");
  std::vector<std::string> keys;
  keys.reserve(q.pairs.size());
  for (auto& pair : q.pairs) keys.push_back(std::move(pair.first));
  return keys;
}

}  // namespace server
