// The reply side of a request, as Go's http.ResponseWriter: set headers, then write the
// status once, then the body. Writing a body without a status sends 200. A reply whose body
// is complete before the handler returns goes out with Content-Length; a longer or flushed
// one is streamed chunked.
#pragma once

#include <string_view>

#include <boost/beast/http/fields.hpp>

#include "base/error.h"

namespace httpd {

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual boost::beast::http::fields& Header() = 0;
  // Only the first call counts.
  virtual void WriteHeader(unsigned status) = 0;
  virtual base::Error Write(std::string_view data) = 0;
  // Sends what is buffered now (streams, event feeds).
  virtual base::Error Flush() = 0;
  // Cuts the reply short (a relayed body broke): what was written still goes out, but the
  // client is shown that the body is incomplete, and the connection closes.
  virtual void Abort() = 0;
};

// A plain-text error reply, as Go's http.Error: the message and a line feed.
void Error(ResponseWriter& w, std::string_view message, unsigned status);

}  // namespace httpd
