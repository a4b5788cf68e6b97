/*
 * Routes file-drive calls to the upstream relay and hands media requests to an optional handler.
 * Relay syncs the session and maps the path to an operation name. It then streams the request body
 * up through LocalBody and the answer back through RelayReply, whose header callback turns every
 * download into a sandboxed attachment.
 */
#include "server/files_routes.h"

#include "httpd/escape.h"
#include "ostrel/files.h"
#include "server/attachment.h"
#include "server/relay_reply.h"
#include "server/reply.h"

namespace server {

void FilesRoutes::Relay(httpd::ResponseWriter& w, httpd::Request& r) {
  ostrel_->Sync();
  std::string name = ostrel::FilesName(r.Path());
  if (name.empty()) return writeErr(w, 404, "unknown file endpoint");
  LocalBody body(r);
  // The callback is given the answer's head. Only the "download" operation is forced to an
  // attachment; any other operation keeps the disposition upstream gave, if it gave one.
  RelayReply reply(w, [download = name == "download"](auto& h, const ostrel::AnswerHead& head) {
    if (download) {
      h.set("Content-Disposition", attachmentDisposition(head.disposition));
      h.set("Content-Security-Policy", "sandbox");
    } else if (!head.disposition.empty()) {
      h.set("Content-Disposition", head.disposition);
    }
  });
  base::Error e =
      ostrel::FilesRelay(ostrel_->Session(), base::Context(r.StopToken()), r.Method(), name,
                         httpd::QueryValues(r.RawQuery()), r.Header("Content-Type"), &body, reply);
  if (!e) return;
  // A body that broke on the way ends the reply early; the status has gone out already.
  if (reply.started()) return w.Abort();
  if (e.Is(ostrel::kFileRequestNotAllowed)) return writeErr(w, 403, e.Text());
  writeErr(w, 502, e.Text());
}

void FilesRoutes::Media(httpd::ResponseWriter& w, httpd::Request& r) {
  if (media_) return media_(w, r);
  writeErr(w, 404, "no media path in this build");
}

}  // namespace server
