/*
 * Sends an error reply: the status, then the message and a line feed as plain UTF-8 text.
 */
#include "httpd/response.h"

#include <string>

namespace httpd {

void Error(ResponseWriter& w, std::string_view message, unsigned status) {
  // A length set earlier would not match this body.
  w.Header().erase("Content-Length");
  w.Header().set("Content-Type", "text/plain; charset=utf-8");
  w.Header().set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  std::string body(message);
  body += '\n';
  w.Write(body);
}

}  // namespace httpd
