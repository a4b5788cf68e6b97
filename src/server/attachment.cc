#include "server/attachment.h"

#include "base/media_type.h"
#include "base/strings.h"

namespace server {
namespace {

// RFC 5987's attr-char: what filename* carries without a percent escape.
bool attrChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The name in printable ASCII, one "_" for each other character and for those that quoting
// or the client's path handling could misread.
std::string asciiFallback(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c & 0xC0) == 0x80) continue;  // the rest of a multi-byte character
    bool plain = c >= 0x20 && c < 0x7F &&
                 std::string_view("\"\\%/").find(static_cast<char>(c)) == std::string_view::npos;
    out += plain ? static_cast<char>(c) : '_';
  }
  return out;
}

}  // namespace

std::string attachmentDisposition(std::string_view upstream) {
  auto parsed = base::ParseMediaType(upstream);
  if (!parsed) return "attachment";
  auto it = parsed->params.find("filename");
  if (it == parsed->params.end() || it->second.empty()) return "attachment";
  const std::string& name = it->second;
  std::string fallback = asciiFallback(name);
  std::string out = "attachment; filename=\"" + fallback + "\"";
  if (fallback != name) out += "; filename*=UTF-8''" + base::PercentEscape(name, attrChar);
  return out;
}

std::string attachmentNamed(std::string_view name) {
  return "attachment; filename*=UTF-8''" + base::PercentEscape(name, attrChar);
}

}  // namespace server
