#include "base/quote.h"

#include <cstdint>
#include <cstdio>

#include "base/utf8.h"

namespace base {
namespace {

// Printable as Go's unicode.IsPrint judges the characters people type; without Unicode
// tables, spaces other than ' ', format characters and non-characters count as not printable.
bool IsPrint(uint32_t r) {
  if (r < 0x20 || r == 0x7f) return false;
  if (r >= 0x80 && r <= 0xa0) return false;
  if (r == 0xad) return false;
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200f) || (r >= 0x2028 && r <= 0x202f)) return false;
  if ((r >= 0x205f && r <= 0x206f) || r == 0x3000 || r == 0xfeff) return false;
  // (r & 0xfffe) == 0xfffe catches the last two code points of every plane, such as U+FFFE and
  // U+1FFFF.
  if ((r >= 0xfff9 && r <= 0xfffb) || (r & 0xfffe) == 0xfffe) return false;
  if (r >= 0xe000 && r <= 0xf8ff) return false;
  return true;
}

void AppendHex(std::string& out, const char* prefix, uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, v);
  out += buf;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    auto rune = DecodeRune(s, i);
    if (!rune) {
      // One byte is escaped and decoding restarts at the next byte, so "\xff" gives \xff.
      AppendHex(out, "\\x", static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    uint32_t r = rune->value;
    size_t len = rune->size;
    switch (r) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (IsPrint(r)) {
          // Printable runes are copied as their original bytes, not escaped.
          out.append(s.substr(i, len));
        } else if (r < 0x20 || r == 0x7f) {
          AppendHex(out, "\\x", r, 2);
        } else if (r < 0x10000) {
          AppendHex(out, "\\u", r, 4);
        } else {
          AppendHex(out, "\\U", r, 8);
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace base
