/*
 * Hands a multipart form to the upstream mail composer as a new draft. The route checks the
 * method, syncs the session, reads the body up to the draft limit and sends it with its
 * Content-Type under its own deadline. It then copies the composer's status, type and bytes into
 * the reply.
 */
#include "server/mail_routes.h"

#include "ostrel/mail_draft.h"
#include "server/body.h"
#include "server/reply.h"

namespace server {
namespace {

// Six minutes for the whole upload, counted from the call rather than from the request's arrival.
constexpr auto kUploadDeadline = std::chrono::seconds(360);

}  // namespace

void MailRoutes::MailDraft(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "methodNotAllowed");
  ostrel_->Sync();
  auto body = readCapped(r, ostrel::kDraftLimit);
  // Too-large is checked in two places: here, when the body passes the limit, and below, when the
  // draft module refuses its content.
  if (!body && body.error().Is(kTooLarge)) return writeErr(w, 413, "tooLarge");
  if (!body) return writeErr(w, 400, "badRequest");

  // Not the request's stop token: a draft the interface sent is saved even if it goes away.
  const base::Context ctx = base::Context().WithTimeout(kUploadDeadline);
  auto a = ostrel::MailDraft(ostrel_->Session(), ctx, r.Header("Content-Type"), *body);
  if (!a && a.error().Is(ostrel::kDraftTooLarge)) return writeErr(w, 413, "tooLarge");
  if (!a && a.error().Is(ostrel::kNotNewDraft)) return writeErr(w, 400, "badRequest");
  // Every other failure, an unreachable server included, gives 502 with a fixed text, so no
  // upstream detail reaches the client.
  if (!a) return writeErr(w, 502, "unreachable");

  w.Header().set("Content-Type", a->contentType);
  w.Header().set("Cache-Control", "no-store");
  w.Header().set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(static_cast<unsigned>(a->status));
  w.Write(a->body);
}

}  // namespace server
