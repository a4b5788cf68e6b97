// /api/share/in and the paths under it: the interface lists the sets in the share inbox,
// fetches each item's bytes (as an attachment, with the token in the query so that an image
// element can show it) and removes items or whole sets once they have been delivered. The
// server never removes anything on its own. Without an inbox every route answers 409
// "shareUnsupported" once the path and the method pass.
#pragma once

#include <memory>

#include "httpd/listener.h"
#include "share/inbox.h"

namespace server {

class ShareInRoutes {
 public:
  // inbox: none in a build without a native share handler.
  explicit ShareInRoutes(std::shared_ptr<share::Inbox> inbox) : inbox_(std::move(inbox)) {}

  void List(httpd::ResponseWriter& w, httpd::Request& r);  // GET
  // DELETE of "<set>"; GET or DELETE of "<set>/<n>".
  void In(httpd::ResponseWriter& w, httpd::Request& r);

 private:
  void serveItem(httpd::ResponseWriter& w, std::string_view set, int64_t n);

  const std::shared_ptr<share::Inbox> inbox_;
};

}  // namespace server
