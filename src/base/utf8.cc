/*
 * Decodes one UTF-8 sequence from its lead byte and checks each continuation byte. It then refuses
 * overlong, surrogate and out-of-range values. ValidUTF8 walks a string with it, and AppendRune
 * writes the encoding back.
 */
#include "base/utf8.h"

namespace base {

// i must be below s.size(), because s[i] is read before any bounds check.
std::optional<Rune> DecodeRune(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return Rune{c, 1};
  // Bytes 0x80 to 0xbf are continuation bytes and get length 0, so a lone one is refused.
  size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
  if (len == 0 || c > 0xf4 || i + len > s.size()) return std::nullopt;
  // 0x7f >> len keeps the lead byte's payload bits. For "\xc3\xa8", 0xc3 & 0x1f is 3, and (3 << 6)
  // | 0x28 is 0xe8.
  uint32_t value = c & (0x7f >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xc0) != 0x80) return std::nullopt;
    value = (value << 6) | (cc & 0x3f);
  }
  // The smallest value each length may encode. "\xc0\xaf" decodes to 0x2f, which is below 0x80, so
  // it is refused as overlong.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMin[len] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
    return std::nullopt;
  }
  return Rune{value, len};
}

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto r = DecodeRune(s, i);
    if (!r) return false;
    i += r->size;
  }
  return true;
}

void AppendRune(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace base
