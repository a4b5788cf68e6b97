// /api/features: what the Ostrel server enables for this user, which the hub shows. Reasons
// that need no call (not configured, no credentials) are answered without one.
#pragma once

#include <memory>

#include "httpd/listener.h"
#include "server/ostrel_link.h"

namespace server {

class FeaturesRoutes {
 public:
  explicit FeaturesRoutes(std::shared_ptr<OstrelLink> ostrel) : ostrel_(std::move(ostrel)) {}

  void Features(httpd::ResponseWriter& w, httpd::Request& r);

 private:
  const std::shared_ptr<OstrelLink> ostrel_;
};

}  // namespace server
