#include "base/atoi.h"

#include <charconv>

namespace base {

std::optional<int64_t> Atoi(std::string_view text) {
  // from_chars takes a minus sign but not a plus; a sign alone or twice is no number.
  std::string_view digits = text;
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    digits = text;
  } else if (text.starts_with('-')) {
    digits = text.substr(1);
  }
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace base
