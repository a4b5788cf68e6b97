/*
 * Maps each ErrorCode to the prefix its wire text starts with and the HTTP status it is answered
 * with. One table holds both, and prefixOf, statusOf, coded and the coded writeErr all read it, so
 * a code's prefix and status cannot drift apart.
 */
#include "server/error_codes.h"

#include "server/reply.h"
#include "vpn/allowlist.h"

namespace server {
namespace {

struct Row {
  ErrorCode code;
  std::string_view prefix;
  unsigned status;
};

// The one place that says how each coded refusal is answered.
constexpr Row kRows[] = {
    {ErrorCode::kNoKeyring, "noKeyring", 400},
    {ErrorCode::kServerNotAllowed, "serverNotAllowed", 400},
    {ErrorCode::kPasswordNotKept, "passwordNotMoved", 400},
    {ErrorCode::kPasswordNotMoved, "passwordNotMoved", 500},
    {ErrorCode::kPasswordNotStored, "passwordNotStored", 500},
};

// Searches the five rows in order. A code missing from the table would come back as the first
// row's prefix and status.
const Row& rowOf(ErrorCode code) {
  for (const Row& r : kRows) {
    if (r.code == code) return r;
  }
  return kRows[0];  // unreachable: every code has its row
}

}  // namespace

std::string_view prefixOf(ErrorCode code) { return rowOf(code).prefix; }
unsigned statusOf(ErrorCode code) { return rowOf(code).status; }

CodedError coded(ErrorCode code, std::string_view detail) {
  std::string text(prefixOf(code));
  text += ": ";
  text += detail;
  return {code, std::move(text)};
}

std::optional<CodedError> codedVPNError(const base::Error& e) {
  // Only an allow-list refusal becomes coded. Any other VPN error yields none and is left for the
  // caller to answer.
  if (vpn::IsNotAllowed(e)) return CodedError{ErrorCode::kServerNotAllowed, e.Text()};
  return std::nullopt;
}

void writeErr(httpd::ResponseWriter& w, const CodedError& e) {
  writeErr(w, statusOf(e.code), e.text);
}

}  // namespace server
