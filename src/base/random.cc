/*
 * getrandom may return fewer bytes than asked, so the loop fills the string piece by piece,
 * retrying on EINTR; n of 0 gives an empty string without a call.
 */
#include "base/random.h"

#include <sys/random.h>

#include <cerrno>

namespace base {

Result<std::string> RandomBytes(size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("getrandom", errno));
    }
    got += static_cast<size_t>(r);
  }
  return out;
}

}  // namespace base
