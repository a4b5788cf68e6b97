/*
 * Defines the send-again error and the head step of an attempt.
 */
#include "ostrel/relay_attempt.h"

#include "ostrel/ostrel_request.h"

namespace ostrel {

const base::Error kSendAgain("the session expired: sending again");

base::Error RelayAttempt::Head(const AnswerHead& head) {
  status_ = head.status;
  expired_ = sessionExpired(head.status);
  // Returning before out_.Head keeps the caller's receiver untouched, so receiverFailed stays
  // false.
  if (expired_ && mayRepeat_) return kSendAgain;
  return pass(out_.Head(head));
}

}  // namespace ostrel
