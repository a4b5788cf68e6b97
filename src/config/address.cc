/*
 * Reduces a typed address in stages. trimAddr strips white space, one scheme and trailing slashes,
 * and splitBase cuts the authority from the path. The bracket and IP helpers then judge the host.
 * Every public result passes through the same trimming, and unusable input flows through as empty
 * strings.
 */
#include "config/address.h"

#include "base/net.h"
#include "base/strings.h"
#include "config/address_internal.h"

namespace config {
namespace {

constexpr std::string_view kHTTPSPort = "443";
constexpr std::string_view kDefaultBase = "/nuvro";

void trimTrailingSlashes(std::string_view& s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
}

bool contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// One to three ASCII digits worth at most 255.
bool isOctet(std::string_view part) {
  // "0001" is refused by its size before its value is read, while "010" passes.
  if (part.empty() || part.size() > 3) return false;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

}  // namespace

std::string trimAddr(std::string_view addr) {
  std::string_view s = base::TrimSpace(addr);
  for (std::string_view scheme : {"https://", "http://"}) {
    if (base::HasPrefixFold(s, scheme)) {
      s.remove_prefix(scheme.size());
      break;
    }
  }
  trimTrailingSlashes(s);
  // Trimming again catches white space that the slashes hid, as in "gw.example.com ///".
  return std::string(base::TrimSpace(s));
}

Base splitBase(std::string_view addr) {
  std::string trimmed = trimAddr(addr);
  std::string_view s = trimmed;
  size_t slash = s.find('/');
  if (slash == std::string_view::npos) return {trimmed, ""};
  Base out{std::string(base::TrimSpace(s.substr(0, slash))), ""};
  std::string_view path = s.substr(slash);
  // Query and fragment are cut before trailing slashes are trimmed, so "/a/?x#y" gives "/a" and
  // "/#/suite" gives "".
  path = base::TrimSpace(path.substr(0, path.find_first_of("?#")));
  trimTrailingSlashes(path);  // a lone "/" leaves nothing, so no base path
  out.path = path;
  return out;
}

std::string unbracket(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

std::string joinPort(std::string_view host, std::string_view port) {
  return base::JoinHostPort(unbracket(host), port);
}

std::string bracket(std::string_view host) {
  std::string bare = unbracket(host);
  return contains(bare, ':') ? "[" + bare + "]" : bare;
}

std::string hostOf(std::string_view addr) {
  std::string host = splitBase(addr).authority;
  // When SplitHostPort yields a pair, the port is dropped. Otherwise the whole authority is the
  // host, such as an unbracketed "fe80::1".
  if (auto hp = base::SplitHostPort(host)) host = hp->host;
  if (unbracket(host).empty()) return "";
  return bracket(host);
}

std::string baseDomain(std::string_view host) {
  if (host.empty() || isIPLiteral(host) || !contains(host, '.')) return "";
  return std::string(host);
}

bool isIPLiteral(std::string_view host) {
  std::string bare = unbracket(host);
  if (bare.empty()) return false;
  if (contains(bare, ':') || isDottedQuad(bare)) return true;
  return base::IsIP(bare);
}

bool isDottedQuad(std::string_view s) {
  for (int parts = 1; parts <= 4; ++parts) {
    size_t dot = s.find('.');
    // With no dot left, substr takes the rest, which must be the fourth part. A fifth part or a
    // trailing dot runs the loop past four and fails.
    if (!isOctet(s.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return parts == 4;
    s.remove_prefix(dot + 1);
  }
  return false;
}

std::string Authority(std::string_view addr, std::string_view defaultPort) {
  std::string host = splitBase(addr).authority;
  if (host.empty()) return "";
  if (auto hp = base::SplitHostPort(host)) {
    // "[]:443" empties the pair's host, and "[]" empties the unsplit host below; both give "".
    if (unbracket(hp->host).empty()) return "";
    if (!hp->port.empty()) return host;
    host = hp->host;  // "host:" names no port, so the default applies
  }
  if (unbracket(host).empty()) return "";
  return joinPort(host, defaultPort);
}

std::string OstrelAuthority(std::string_view addr) { return Authority(addr, kHTTPSPort); }

std::string OstrelBase(std::string_view addr) {
  if (OstrelAuthority(addr).empty()) return "";
  std::string path = splitBase(addr).path;
  return path.empty() ? std::string(kDefaultBase) : path;
}

std::string DeriveVPN(std::string_view ostrel) {
  std::string host = hostOf(ostrel);
  // IP literals and single labels get no prefix, and an empty host stays "".
  return baseDomain(host).empty() ? host : "vpn." + host;
}

std::string DerivePBX(std::string_view ostrel) {
  std::string host = hostOf(ostrel);
  if (host.empty()) return "";
  // A domain name comes back without a port, so the Ostrel port is not inherited. Other hosts keep
  // their port, or get 443.
  if (!baseDomain(host).empty()) return host;
  return Authority(ostrel, kHTTPSPort);
}

}  // namespace config
