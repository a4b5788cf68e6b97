/*
 * Accepts an href only when it is non-empty, at most 512 bytes of valid UTF-8, and no decoded
 * character falls in the refused ranges; the limit is in bytes, so 171 three-byte characters (513
 * bytes) are refused.
 */
#include "server/sticky_ref.h"

#include "base/utf8.h"

namespace server {

base::Error checkStickyRef(std::string_view href) {
  if (href.empty()) return base::Error("an href is required");
  if (href.size() > 512 || !base::ValidUTF8(href)) {
    return base::Error("the href is too long or not UTF-8");
  }
  for (size_t i = 0; i < href.size();) {
    auto r = base::DecodeRune(href, i);
    if (r->value < 0x20 || (r->value >= 0x7F && r->value <= 0x9F) || r->value == 0xFFFD) {
      return base::Error("the href holds a control character");
    }
    i += r->size;
  }
  return {};
}

}  // namespace server
