// Refusals that the interface tells apart by the code before the first colon of their
// text. Inside the program such a refusal carries its code as a value; the wire text is
// "<code's prefix>: <detail>", and the HTTP status comes from the code alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "httpd/response.h"

namespace server {

enum class ErrorCode {
  kNoKeyring,         // no secret store, so no password to connect with
  kServerNotAllowed,  // the administrator's allow-list refuses the VPN server
  kPasswordNotKept,   // the settings rename the user, whose old name has no password
  kPasswordNotMoved,  // the secret store refused the password under the new name
  kPasswordNotStored, // the secret store refused a typed password
};

struct CodedError {
  ErrorCode code;
  std::string text;  // the whole text, prefix included
};

std::string_view prefixOf(ErrorCode code);
unsigned statusOf(ErrorCode code);

// "<prefix>: <detail>".
CodedError coded(ErrorCode code, std::string_view detail);
// An error of the VPN whose text already begins with its code, or none.
std::optional<CodedError> codedVPNError(const base::Error& e);

// {"error": text} with the code's status.
void writeErr(httpd::ResponseWriter& w, const CodedError& e);

}  // namespace server
