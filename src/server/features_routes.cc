/*
 * Answers /api/features with status 200 in every case. It first syncs the configuration through
 * the Ostrel link. With no Ostrel address it returns a fixed unknown answer, and with no user name
 * or a password still awaited it returns another. Only otherwise does it fetch live from the
 * server.
 */
#include "server/features_routes.h"

#include "base/json.h"
#include "config/address.h"
#include "ostrel/features.h"
#include "server/ostrel_call.h"
#include "server/reply.h"

namespace server {
namespace {

// The live fetch runs under the request's context narrowed to this eight-second limit.
constexpr auto kFeaturesDeadline = std::chrono::seconds(8);

}  // namespace

void FeaturesRoutes::Features(httpd::ResponseWriter& w, httpd::Request& r) {
  config::Config c = ostrel_->Sync();
  ostrel::Features f;
  // An empty authority, with 443 as the default port, means no usable Ostrel address is set.
  if (config::Authority(c.Ostrel, "443").empty()) {
    f = ostrel::UnknownFeatures("notConfigured");
  } else if (c.Username.empty() || ostrel_->WaitingForPassword(c)) {
    f = ostrel::UnknownFeatures("noCredentials");
  } else {
    f = ostrel::FetchFeatures(ostrel_->Session(),
                              ostrelCallContext(r).WithTimeout(kFeaturesDeadline));
  }
  base::json::Writer j;
  ostrel::WriteFeatures(j, f);
  writeJSON(w, 200, j.Text());
}

}  // namespace server
