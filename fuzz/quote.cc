// Go's %q quoting: the literal is valid UTF-8 without raw controls, and reading it back as
// Go's strconv.Unquote does gives the input byte for byte.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/quote.h"
#include "base/utf8.h"

namespace {

std::optional<uint32_t> hexDigits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return std::nullopt;
  uint32_t v = 0;
  for (char c : s.substr(at, n)) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

// The escapes Quote writes, each read back as Go reads it: \x as one byte, \u and \U as
// the character's UTF-8 form.
std::optional<std::string> unquote(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i] == '"') return std::nullopt;
    if (q[i] != '\\') {
      out += q[i];
      continue;
    }
    if (++i == q.size()) return std::nullopt;
    switch (q[i]) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': case 'u': case 'U': {
        size_t n = q[i] == 'x' ? 2 : q[i] == 'u' ? 4 : 8;
        auto v = hexDigits(q, i + 1, n);
        if (!v) return std::nullopt;
        if (n == 2) {
          out += static_cast<char>(*v);
        } else {
          base::AppendRune(out, *v);
        }
        i += n;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string quoted = base::Quote(in);
  if (!base::ValidUTF8(quoted)) std::abort();
  for (unsigned char c : quoted) {
    if (c < 0x20 || c == 0x7f) std::abort();
  }
  if (unquote(quoted) != in) std::abort();
  return 0;
}
