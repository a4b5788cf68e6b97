// The text of OpenSSL's oldest queued error (clearing the queue), or whenNone when there is
// none: OpenSSL reports failures through a per-thread queue, not through its return values.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

std::string opensslError(std::string_view whenNone);

}  // namespace ostrel
