// The strict check of every address the server opens with the system: http and https
// addresses with a plain host, and mailto addresses with a recipient and only the usual
// headers. The error says, in a sentence the interface shows, why an address is refused.
#pragma once

#include <string_view>

#include "base/error.h"

namespace server {

base::Error checkOpenURL(std::string_view address);

}  // namespace server
