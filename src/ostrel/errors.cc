/*
 * Defines the client's fixed error values, each built once with its message so that callers can
 * match it with Is. It also builds the size-limit error, which wraps kTooLarge with a subject and
 * a byte count.
 */
#include "ostrel/errors.h"

#include <string>

namespace ostrel {

const base::Error kNotConfigured("phone server not configured");
const base::Error kNoCredentials("no stored credentials");
const base::Error kRejected("Ostrel rejected the credentials");
const base::Error kNoSession("Ostrel answered without a session");
const base::Error kTooLarge("Ostrel's answer is larger than the client reads");
const base::Error kSignInInBrowser("single sign-on: sign in in the browser");
const base::Error kOtherUser("single sign-on: signed in as another user");
const base::Error kSSOOff("single sign-on is not on for this appliance");
const base::Error kSSORefused("single sign-on refused");
const base::Error kNoSignInPending("no sign-in in progress");
const base::Error kPasswordRefused("the appliance refused the password");
const base::Error kTooManyAttempts("too many wrong passwords: try again later");

// Wrap keeps kTooLarge as the cause, so the result still matches kTooLarge through Is.
// FetchFeatures and MailDraft's callers rely on that match, whatever subject and limit were given.
base::Error answerTooLarge(std::string_view what, size_t limit) {
  return base::Error::Wrap(what, kTooLarge, " (" + std::to_string(limit) + " bytes at most)");
}

}  // namespace ostrel
