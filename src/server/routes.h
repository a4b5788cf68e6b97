// The local API's one list of routes: each path with its guard and the route group that
// answers it. A feature adds its group's file and its lines here.
#pragma once

#include <memory>
#include <string>

#include "httpd/mux.h"
#include "server/config_store.h"
#include "server/deps.h"
#include "server/ostrel_link.h"
#include "server/pending_open.h"

namespace server {

// What several route groups share.
struct Shared {
  std::shared_ptr<ConfigStore> config;
  std::shared_ptr<OstrelLink> ostrel;
  std::shared_ptr<PendingOpen> pendingOpen;
};

// Makes the route groups and registers their handlers, which own them, on mux.
void addRoutes(httpd::Mux& mux, const std::string& token, const Deps& deps, const Shared& shared);

}  // namespace server
