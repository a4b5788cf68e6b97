#include "server/body.h"

namespace server {

const base::Error kTooLarge("http: request body too large");

namespace {

// Reads up to max bytes; stops early at the end of the body.
base::Result<std::string> readUpTo(httpd::Request& r, size_t max) {
  std::string out;
  char buf[16384];
  while (out.size() < max) {
    auto n = r.ReadBody(buf, std::min(sizeof buf, max - out.size()));
    if (!n) return base::Fail(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

}  // namespace

base::Result<std::string> readCapped(httpd::Request& r, size_t limit) {
  // One byte past the limit tells a body of exactly the limit from a longer one.
  auto body = readUpTo(r, limit + 1);
  if (body && body->size() > limit) {
    r.CloseAfterReply();
    return base::Fail(kTooLarge);
  }
  return body;
}

base::Result<std::string> readTruncated(httpd::Request& r, size_t limit) { return readUpTo(r, limit); }

}  // namespace server
