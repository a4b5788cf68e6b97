/*
 * Sends one long request over the session's signed-in connection, with a time-out per attempt.
 * When the answer signals an expired session, it expires the connection and repeats the request
 * once.
 */
#include "ostrel/call_long.h"

#include "ostrel/ostrel_request.h"

namespace ostrel {

base::Result<Answer> CallLong(Session& s, const base::Context& ctx, std::string_view method,
                              std::string_view path, std::string_view contentType,
                              const std::optional<std::string>& body,
                              std::chrono::milliseconds timeout, size_t limit) {
  for (int attempt = 0;; ++attempt) {
    auto c = s.SignedIn(ctx);
    if (!c) return base::Fail(c.error());
    // The time-out is built inside the loop, so a repeat gets the full timeout of its own.
    const base::Context bounded = ctx.WithTimeout(timeout);
    Request req{std::string(method),
                ostrelURL(c->authority, c->base, path),
                {std::string(kUserAgentHeader), originHeader(c->authority),
                 std::string(kAcceptJSONHeader)},
                body};
    if (body) req.headers.push_back("Content-Type: " + std::string(contentType));
    auto a = c->http->Do(bounded, req, limit, std::chrono::milliseconds::zero());
    if (!a) return a;
    // Attempt 1 returns even an expired answer, so the loop sends at most two requests.
    if (!sessionExpired(a->status) || attempt == 1) return a;
    s.Expire(*c);
  }
}

}  // namespace ostrel
