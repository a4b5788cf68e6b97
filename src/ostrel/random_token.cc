/*
 * Encodes bytes as unpadded URL-safe Base64, and turns that many system random bytes into a token
 * in that encoding.
 */
#include "ostrel/random_token.h"

#include "base/random.h"

namespace ostrel {

std::string base64URL(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int held = 0;
  for (unsigned char b : bytes) {
    bits = (bits << 8) | b;
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kAlphabet[(bits >> held) & 0x3f];
    }
  }
  // Leftover bits are padded with zeros on the right, with no '=' added. For example, one byte
  // 0xFF gives '_' from its top six bits, then (0xFF << 4) & 0x3f = 48, which is 'w', so the
  // result is "_w".
  if (held > 0) out += kAlphabet[(bits << (6 - held)) & 0x3f];
  return out;
}

base::Result<std::string> randomToken(size_t bytes) {
  auto raw = base::RandomBytes(bytes);
  if (!raw) return base::Fail(raw.error());
  return base64URL(*raw);
}

}  // namespace ostrel
