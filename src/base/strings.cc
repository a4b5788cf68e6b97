/*
 * ASCII-only string helpers for trimming, comparing and lowering letters while ignoring case, hex,
 * splitting and percent escaping. TrimSpace and Split return views into the caller's buffer, so
 * those results live only as long as that buffer.
 */
#include "base/strings.h"

namespace base {
namespace {

// Takes unsigned char, so a byte at or above 0x80 never counts as space.
bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Shifts only 'A' to 'Z'; every other byte, including non-ASCII ones, passes through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool HasPrefixFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualFold(s.substr(0, prefix.size()), prefix);
}

std::string HexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The high nibble comes first: a byte of 0xAB becomes "ab".
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
  return out;
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  // At the last piece find gives npos and substr clamps the count, so the rest of s is taken.
  // "a,,b" gives "a", "", "b", and "" gives one empty piece.
  for (size_t start = 0;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::string PercentEscape(std::string_view s, bool (*kept)(unsigned char), char spaceAs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // kept is asked first, so a space it accepts is copied even when spaceAs is set. With spaceAs
    // 0, a space becomes "%20".
    if (kept(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && spaceAs != 0) {
      out += spaceAs;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

}  // namespace base
