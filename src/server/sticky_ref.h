// The check of a reference to a record on the Ostrel server (a note, a contact, an event)
// that the interface hands in: short, UTF-8, and free of control characters.
#pragma once

#include <string_view>

#include "base/error.h"

namespace server {

// "an href is required", "the href is too long or not UTF-8" (over 512 bytes) or "the href
// holds a control character" (below U+0020, U+007F to U+009F, or U+FFFD); none when fine.
base::Error checkStickyRef(std::string_view href);

}  // namespace server
