/*
 * Gives StickyHost a default Open that always refuses, and provides stickyRoute, which guards a
 * sticky handler with checks of the method and of the host's readiness.
 */
#include "server/sticky.h"

#include "server/reply.h"

namespace server {

const base::Error kStickyLimit("the desktop holds the most sticky notes it may");

base::Error StickyHost::Open(const std::string& /*note*/, const std::string& /*collection*/) {
  return base::Error("this desktop shows no sticky notes");
}

httpd::Handler stickyRoute(std::string method, std::shared_ptr<StickyHost> host, StickyHandler h) {
  return [method = std::move(method), host = std::move(host), h = std::move(h)](
             httpd::ResponseWriter& w, httpd::Request& r) {
    // The method is checked first, so a wrong method answers 405 even when there is no host.
    if (r.Method() != method) return writeErr(w, 405, method + " required");
    if (host == nullptr || !host->Ready()) return writeErr(w, 409, "stickyUnsupported");
    h(w, r, *host);
  };
}

}  // namespace server
