// The Ostrel client's fixed conditions. Each is one value that callers recognise with
// base::Error::Is, also through the errors that wrap it.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace ostrel {

extern const base::Error kNotConfigured;      // "phone server not configured"
extern const base::Error kNoCredentials;      // "no stored credentials"
extern const base::Error kRejected;           // "Ostrel rejected the credentials"
extern const base::Error kNoSession;          // "Ostrel answered without a session"
extern const base::Error kTooLarge;           // "Ostrel's answer is larger than the client reads"
extern const base::Error kSignInInBrowser;    // "single sign-on: sign in in the browser"
extern const base::Error kOtherUser;          // "single sign-on: signed in as another user"
extern const base::Error kSSOOff;             // "single sign-on is not on for this appliance"
extern const base::Error kSSORefused;         // "single sign-on refused"
extern const base::Error kNoSignInPending;    // "no sign-in in progress"
extern const base::Error kPasswordRefused;    // "the appliance refused the password"
extern const base::Error kTooManyAttempts;    // "too many wrong passwords: try again later"

// what's answer went past limit: "<what>: <kTooLarge> (<limit> bytes at most)".
base::Error answerTooLarge(std::string_view what, size_t limit);

}  // namespace ostrel
