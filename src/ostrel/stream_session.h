// The session for requests that stream or run long (files, chat, the notification stream):
// the signed-in session's own client, sharing its cookie jar, pinned connections and
// redirect rule, through Transport::Stream, which has no overall time limit besides the
// caller's context (unlike the 20 seconds of Session::Call). A caller that finds the session
// expired (401 or a redirect) marks it with Session::Expire, so the next request signs in.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "ostrel/session.h"

namespace ostrel {

inline base::Result<Session::Connection> StreamSession(Session& s, const base::Context& ctx) {
  return s.SignedIn(ctx);
}

}  // namespace ostrel
