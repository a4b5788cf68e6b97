// URL escaping and query reading: an escaped path decodes to itself and holds only the
// characters kept in paths or %XX; HTML escaping leaves no markup character bare; a query
// value read alone is the first pair of that key in the whole query.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "httpd/escape.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkEscapedPath(const std::string& path) {
  std::string escaped = httpd::EscapePath(path);
  check(httpd::Unescape(escaped, false) == path);
  for (size_t i = 0; i < escaped.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(escaped[i]);
    if (c == '%') {
      check(i + 2 < escaped.size() && std::isxdigit(escaped[i + 1]) && std::isxdigit(escaped[i + 2]));
    } else {
      check(std::isalnum(c) || std::string_view("-_.~$&+,/:;=@").find(c) != std::string_view::npos);
    }
  }
}

void checkHtml(const std::string& text) {
  std::string html = httpd::HtmlEscape(text);
  check(html.find_first_of("<>\"'") == std::string::npos);
  for (size_t at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1)) {
    std::string_view rest = std::string_view(html).substr(at);
    check(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
          rest.starts_with("&#34;") || rest.starts_with("&#39;"));
  }
}

void checkQuery(const std::string& raw) {
  httpd::ParsedQuery parsed = httpd::ParseQuery(raw);
  if (raw.find_first_of(";%") == std::string::npos) check(!parsed.malformed);
  for (const auto& [key, value] : parsed.pairs) {
    auto first = httpd::QueryValue(raw, key);
    check(first.has_value());
    for (const auto& [k, v] : parsed.pairs) {
      if (k == key) {
        check(*first == v);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  checkEscapedPath(in.ConsumeRandomLengthString());
  checkHtml(in.ConsumeRandomLengthString());
  checkQuery(in.ConsumeRemainingBytesAsString());
  return 0;
}
