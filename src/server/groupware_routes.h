// The groupware and vault routes (/api/groupware/..., /api/strova/...), each handed to the
// proxy (ostrel/proxy.h) under its endpoint name, and the softphone's history and
// preferences kept by the Ostrel server (/api/phone/history, /api/phone/prefs). Every call
// first brings the session in line with the stored configuration. Bodies of POST and PUT are
// held whole within their caps; other methods send none. What the server answers is passed
// on with its status; a call that got no answer is 502 with the reason.
#pragma once

#include <memory>
#include <string_view>

#include "httpd/listener.h"
#include "server/ostrel_link.h"

namespace server {

class GroupwareRoutes {
 public:
  explicit GroupwareRoutes(std::shared_ptr<OstrelLink> ostrel) : ostrel_(std::move(ostrel)) {}

  // endpoint: the proxy's name for the route ("groupware/notes", "strova/op", ...).
  void OstrelProxy(std::string_view endpoint, httpd::ResponseWriter& w, httpd::Request& r);
  // name: "history" or "prefs".
  void PhonePassthrough(std::string_view name, httpd::ResponseWriter& w, httpd::Request& r);

 private:
  const std::shared_ptr<OstrelLink> ostrel_;
};

}  // namespace server
