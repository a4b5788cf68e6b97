// Names that come from outside: set identifiers, and file names made safe to save on any
// desktop system.
#pragma once

#include <string>
#include <string_view>

namespace share {

// 16 to 64 characters, each an ASCII letter or digit, "-" or "_".
bool ValidID(std::string_view id);

// The last path element of name, as valid UTF-8, without control characters or those that
// Windows refuses, trimmed, at most 200 characters (keeping a short extension), never empty
// and never a Windows device name.
std::string SafeName(std::string_view name);

}  // namespace share
