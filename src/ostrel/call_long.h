// Long calls to the Ostrel server: imports and uploads that may outlast the 20 seconds of an
// ordinary call. A long call has a time-out of its own for the whole request, sends its body
// with the content type the caller names, and, like Session::Call, signs in again and
// repeats once when the server answers that the session has expired (401 or a redirect).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/session.h"
#include "ostrel/transport.h"

namespace ostrel {

// method on path (under the base path), with body sent as contentType when given. Each
// request (after the sign-in) has timeout, and never outlives ctx; at most limit bytes of
// the answer are read: a longer answer fails with kTooLarge. A failure to get an answer is
// "cannot reach Ostrel at %s: %w".
base::Result<Answer> CallLong(Session& s, const base::Context& ctx, std::string_view method,
                              std::string_view path, std::string_view contentType,
                              const std::optional<std::string>& body,
                              std::chrono::milliseconds timeout, size_t limit);

}  // namespace ostrel
