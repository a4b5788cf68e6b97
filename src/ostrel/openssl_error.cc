/*
 * Turns OpenSSL's per-thread error queue into one message: the oldest code's text, with the queue
 * emptied either way.
 */
#include "ostrel/openssl_error.h"

#include <openssl/err.h>

namespace ostrel {

std::string opensslError(std::string_view whenNone) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(whenNone);
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

}  // namespace ostrel
