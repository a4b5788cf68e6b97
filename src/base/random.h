// Bytes from the system's cryptographically secure random source (getrandom).
#pragma once

#include <string>

#include "base/error.h"

namespace base {

Result<std::string> RandomBytes(size_t n);

}  // namespace base
