// The file drive's relay to the Ostrel server. Four operations pass, each with its one
// method: "read" (GET) and "op" (POST) are small, held in memory up to 1 MiB of request and
// limited to 30 seconds; "download" (GET) and "upload" (POST) stream both ways, up to
// 4294967296 bytes of upload, for at most two hours. Only the file interface's query keys
// go with them. The answer goes to the caller's receiver as it arrives, whatever its status.
//
// An answer saying that the session expired (401 or a redirect) marks the session expired.
// A small request is then sent once more after a new sign-in, and the caller never sees the
// first answer; a streamed one is not sent again (its body is gone), so that answer reaches
// the caller as it is and the next request signs in.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/form.h"
#include "ostrel/session.h"
#include "ostrel/transport.h"

namespace ostrel {

extern const base::Error kFileRequestNotAllowed;  // "this file request is not allowed"

// The operation that a local request's path names ("/api/files/<name>"), or empty.
std::string FilesName(std::string_view path);

// Of the keys the file interface takes, the first value of each, encoded in key order.
std::string filterFilesQuery(const Values& query);

// Relays one request of the operation name. Refusals (kFileRequestNotAllowed) come before
// any traffic. The answer's head reaches out only once the relay will not send the request
// again, then its body as it arrives. A failure of out is returned as it is; a failure to
// reach the server, or of body, is "cannot reach the appliance at <authority>: <cause>";
// sign-in failures are the session's. body may be null; only POST operations send one, as
// contentType ("application/octet-stream" when empty).
base::Error FilesRelay(Session& s, const base::Context& ctx, std::string_view method,
                       std::string_view name, const Values& query, std::string_view contentType,
                       RequestBody* body, AnswerReceiver& out);

}  // namespace ostrel
