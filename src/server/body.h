// Request bodies with a limit. A capped body fails with kTooLarge once more than the limit
// arrives, and the connection is closed after the reply; a truncated body simply ends at the
// limit, so a longer JSON document fails to decode.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "httpd/request.h"

namespace server {

extern const base::Error kTooLarge;

base::Result<std::string> readCapped(httpd::Request& r, size_t limit);
base::Result<std::string> readTruncated(httpd::Request& r, size_t limit);

}  // namespace server
