// Go's %q for strings (strconv.Quote): a double-quoted literal with \a \b \f \n \r \t \v,
// \\ and \" escaped, other control and non-printing characters as \xNN, \uNNNN or
// \UNNNNNNNN, and each byte of invalid UTF-8 as \xNN.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::string Quote(std::string_view s);

}  // namespace base
