// UTF-8 decoding as Go's utf8.DecodeRune judges it: overlong forms, surrogates and values
// past U+10FFFF are invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct Rune {
  uint32_t value;
  size_t size;  // bytes it takes, 1 to 4
};

// The character that starts at s[i], or nothing when the bytes there are not valid UTF-8.
std::optional<Rune> DecodeRune(std::string_view s, size_t i);
bool ValidUTF8(std::string_view s);
// Appends the UTF-8 bytes of the code point c (at most U+10FFFF).
void AppendRune(std::string& out, uint32_t c);

}  // namespace base
