// The account unlock: after a single-sign-on session the server is also given the user's
// domain password (the session does that itself), and the local API server checks a password
// with it before storing it.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/session.h"

namespace ostrel {

// Checks the user's domain password with the server, signing in first if needed. A refused
// password is kPasswordRefused, too many of them kTooManyAttempts.
base::Error Unlock(Session& session, const base::Context& ctx, const std::string& password);

}  // namespace ostrel
