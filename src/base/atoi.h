// Go's strconv.Atoi: an optional sign followed by decimal digits, nothing else, within the
// range of a 64-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

std::optional<int64_t> Atoi(std::string_view text);

}  // namespace base
