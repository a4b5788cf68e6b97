/*
 * Reports the length of the local request's body to the relay, and writes the relayed answer's
 * status and fixed headers before any piece of its body.
 */
#include "server/relay_reply.h"

#include "base/atoi.h"

namespace server {

std::optional<uint64_t> LocalBody::Length() const {
  // A request with neither chunks nor a length has no body.
  if (!r_.Header("Transfer-Encoding").empty()) return std::nullopt;
  std::string_view declared = r_.Header("Content-Length");
  if (declared.empty()) return 0;
  auto n = base::Atoi(declared);
  // A Content-Length that cannot be read or is negative gives no known length rather than 0.
  if (!n || *n < 0) return std::nullopt;
  return static_cast<uint64_t>(*n);
}

base::Error RelayReply::Head(const ostrel::AnswerHead& head) {
  auto& h = w_.Header();
  h.set("Content-Type",
        head.contentType.empty() ? "application/json; charset=utf-8" : head.contentType);
  h.set("Cache-Control", "no-store");
  h.set("X-Content-Type-Options", "nosniff");
  // more_ may be empty. It runs after the fixed headers, so a header it sets replaces theirs.
  if (more_) more_(h, head);
  w_.WriteHeader(static_cast<unsigned>(head.status));
  // started_ is set only after WriteHeader, so started() turns true once the status is out.
  started_ = true;
  return {};
}

}  // namespace server
