// The reply forms every endpoint shares: JSON with its two fixed headers, the error object
// {"error": message}, and JSON that the Ostrel server encoded, passed on unchanged.
#pragma once

#include <string_view>

#include "httpd/response.h"

namespace server {

// json is an encoded value; a line feed follows it, as Go's encoder writes.
void writeJSON(httpd::ResponseWriter& w, unsigned status, std::string_view json);
void writeErr(httpd::ResponseWriter& w, unsigned status, std::string_view message);
void writeChatJSON(httpd::ResponseWriter& w, unsigned status, std::string_view bytes);

}  // namespace server
