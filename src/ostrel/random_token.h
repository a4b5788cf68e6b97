// Random values of the sign-on (state, PKCE verifier): bytes from the system's secure
// source in URL-safe Base64 without padding.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel {

std::string base64URL(std::string_view bytes);
base::Result<std::string> randomToken(size_t bytes);

}  // namespace ostrel
