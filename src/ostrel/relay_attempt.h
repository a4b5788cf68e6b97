// One attempt of a relayed request whose answer streams to the caller's receiver. When the
// answer says that the session expired (401 or a redirect) and the relay may send the request
// again, the attempt ends at the head with kSendAgain and the caller sees nothing of it;
// otherwise the head and body pass through as they arrive.
#pragma once

#include "base/error.h"
#include "ostrel/transport.h"

namespace ostrel {

// Ends an attempt at the head of an answer that will be asked for again.
extern const base::Error kSendAgain;

class RelayAttempt : public AnswerReceiver {
 public:
  RelayAttempt(AnswerReceiver& out, bool mayRepeat) : out_(out), mayRepeat_(mayRepeat) {}

  base::Error Head(const AnswerHead& head) override;
  base::Error Body(std::string_view piece) override { return pass(out_.Body(piece)); }

  // Whether the answer said that the session expired, and with which status.
  bool expired() const { return expired_; }
  long status() const { return status_; }
  // Whether the caller's receiver refused a piece (its error is then the transfer's).
  bool receiverFailed() const { return static_cast<bool>(outFailure_); }

 private:
  base::Error pass(base::Error e) {
    if (e) outFailure_ = e;
    return e;
  }

  AnswerReceiver& out_;
  const bool mayRepeat_;
  bool expired_ = false;
  long status_ = 0;
  base::Error outFailure_;
};

}  // namespace ostrel
