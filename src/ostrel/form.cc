#include "ostrel/form.h"

#include "base/strings.h"

namespace ostrel {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string queryEscape(std::string_view s) { return base::PercentEscape(s, unreserved, '+'); }

std::string encodeValues(const Values& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    for (const auto& value : list) {
      if (!out.empty()) out += '&';
      out += queryEscape(key);
      out += '=';
      out += queryEscape(value);
    }
  }
  return out;
}

}  // namespace ostrel
