// The chat relay's allow-list. Input: a method line, a path line, then a query. A request is
// either refused with the relay's refusal or matched to a route of its method whose
// placeholders, decoded, hold only the characters they allow: never a "/", a "%" (so nothing
// is decoded twice), a byte outside ASCII, nor a segment that climbs ("." or ".."). Only the
// route's query keys pass on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/url/pct_string_view.hpp>

#include "httpd/escape.h"
#include "ostrel/chat_route.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string_view line(std::string_view& rest) {
  size_t end = rest.find('\n');
  std::string_view out = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return out;
}

bool safeValue(std::string_view v) {
  if (v.empty() || v == "." || v == "..") return false;
  for (unsigned char c : v) {
    if (c >= 0x80 || c <= 0x20 || c == '/' || c == '%' || c == '?' || c == '#' || c == '\\')
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view method = line(rest);
  std::string_view path = line(rest);
  auto route = ostrel::matchChatRoute(method, path);
  if (!route) {
    check(route.error().Is(ostrel::kChatRequestNotAllowed));
    return 0;
  }
  const ostrel::ChatRoute& r = **route;
  check(r.method == method && path.starts_with('/'));
  size_t i = 0;
  for (size_t start = 1;; ++i) {
    size_t slash = path.find('/', start);
    std::string_view segment = path.substr(start, slash - start);
    check(i < r.segments.size());
    if (r.segments[i].starts_with('{')) {
      auto decoded = boost::urls::make_pct_string_view(segment);
      check(decoded.has_value());
      check(safeValue(std::string(decoded->decode())));
    } else {
      check(segment == r.segments[i]);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  check(i + 1 == r.segments.size());

  std::string kept = ostrel::filterChatQuery(r, httpd::QueryValues(rest));
  for (const auto& [key, values] : httpd::QueryValues(kept)) {
    bool known = false;
    for (std::string_view k : r.queryKeys) known = known || k == key;
    check(known && values.size() == 1);
  }
  return 0;
}
