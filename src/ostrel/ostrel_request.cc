/*
 * Builds request URLs and Origin headers from an authority through headerHost, and reads an HTTP
 * status as a sign that the session has expired.
 */
#include "ostrel/ostrel_request.h"

#include "ostrel/authority.h"

namespace ostrel {

std::string ostrelURL(std::string_view authority, std::string_view base, std::string_view path) {
  return "https://" + headerHost(authority) + std::string(base) + std::string(path);
}

std::string originHeader(std::string_view authority) {
  return "Origin: https://" + headerHost(authority);
}

// Any 3xx counts, e.g. 302; 403 does not.
bool sessionExpired(long status) { return status == 401 || (status >= 300 && status < 400); }

}  // namespace ostrel
