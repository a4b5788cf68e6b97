/*
 * Builds a call's context: a GET follows the request's stop token, and any other method gets a
 * fresh context with a 120-second timeout.
 */
#include "server/ostrel_call.h"

#include <chrono>

namespace server {

namespace {
constexpr auto kWriteDeadline = std::chrono::seconds(120);
}  // namespace

base::Context ostrelCallContext(const httpd::Request& r) {
  if (r.Method() == "GET") return base::Context(r.StopToken());
  return base::Context().WithTimeout(kWriteDeadline);
}

}  // namespace server
