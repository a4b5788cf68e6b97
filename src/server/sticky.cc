#include "server/sticky.h"

#include "server/reply.h"

namespace server {

httpd::Handler stickyRoute(std::string method, std::shared_ptr<StickyHost> host, StickyHandler h) {
  return [method = std::move(method), host = std::move(host), h = std::move(h)](
             httpd::ResponseWriter& w, httpd::Request& r) {
    if (r.Method() != method) return writeErr(w, 405, method + " required");
    if (host == nullptr || !host->Ready()) return writeErr(w, 409, "stickyUnsupported");
    h(w, r, *host);
  };
}

}  // namespace server
