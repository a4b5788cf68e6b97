// Addresses from outside: host:port splitting and joining undo each other as Go's do, an IP
// is made of address characters only, and an address checkOpenURL lets through is short,
// valid UTF-8, free of spaces, controls, quotes and angle brackets, and http(s) or mailto.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/net.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "server/open_url.h"
#include "server/weburl.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkHostPort(const std::string& host, const std::string& port, const std::string& joined) {
  if (host.find_first_of("[]") == std::string::npos && port.find_first_of("[]:") == std::string::npos) {
    auto hp = base::SplitHostPort(base::JoinHostPort(host, port));
    check(hp && hp->host == host && hp->port == port);
  }
  if (auto hp = base::SplitHostPort(joined)) {
    auto again = base::SplitHostPort(base::JoinHostPort(hp->host, hp->port));
    check(again && again->host == hp->host && again->port == hp->port);
  }
  if (base::IsIP(joined)) check(joined.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos);
}

void checkOpen(const std::string& address) {
  if (server::checkOpenURL(address)) return;
  check(address.size() <= 2048 && base::ValidUTF8(address));
  for (unsigned char c : address) check(c > 0x20 && c != 0x7f && c != '"' && c != '<' && c != '>');
  auto u = server::parseWebURL(address);
  check(u && (u->scheme == "http" || u->scheme == "https" || u->scheme == "mailto"));
  check(base::HasPrefixFold(address, u->scheme + ":"));
  check(u->scheme == "mailto" ? !u->opaque.empty() : !u->host.empty() && !u->hasUser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string host = in.ConsumeRandomLengthString();
  std::string port = in.ConsumeRandomLengthString();
  std::string rest = in.ConsumeRemainingBytesAsString();
  checkHostPort(host, port, rest);
  checkOpen(rest);
  return 0;
}
