// What a caller allows an operation that waits on the network: a stop request (the caller
// went away) and a deadline. A default Context never stops and has no deadline. Err tells,
// once the operation should give up, why: kCanceled or kDeadlineExceeded.
#pragma once

#include <algorithm>
#include <chrono>
#include <stop_token>

#include "base/error.h"

namespace base {

inline const Error kCanceled("context canceled");
inline const Error kDeadlineExceeded("context deadline exceeded");

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  Context() = default;
  explicit Context(std::stop_token stop, Clock::time_point deadline = Clock::time_point::max())
      : stop_(std::move(stop)), deadline_(deadline) {}

  // The same stop request with a deadline no later than timeout from now.
  Context WithTimeout(Clock::duration timeout) const {
    return Context(stop_, std::min(deadline_, Clock::now() + timeout));
  }

  const std::stop_token& Stop() const { return stop_; }
  Clock::time_point Deadline() const { return deadline_; }
  bool HasDeadline() const { return deadline_ != Clock::time_point::max(); }

  Error Err() const {
    if (stop_.stop_requested()) return kCanceled;
    if (HasDeadline() && Clock::now() >= deadline_) return kDeadlineExceeded;
    return {};
  }

 private:
  std::stop_token stop_;
  Clock::time_point deadline_ = Clock::time_point::max();
};

}  // namespace base
