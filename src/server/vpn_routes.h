// /api/status, /api/connect and /api/disconnect: the interface's main loop over the VPN.
// The status poll also reports whether the window shows and collects the pending open.
#pragma once

#include <functional>
#include <memory>

#include "httpd/listener.h"
#include "secret/ops.h"
#include "server/backend.h"
#include "server/config_store.h"
#include "server/pending_open.h"

namespace server {

class VpnRoutes {
 public:
  VpnRoutes(std::shared_ptr<Backend> backend, std::shared_ptr<ConfigStore> config,
            secret::Ops secrets, std::function<bool()> windowVisible,
            std::shared_ptr<PendingOpen> pendingOpen)
      : backend_(std::move(backend)),
        config_(std::move(config)),
        secrets_(std::move(secrets)),
        windowVisible_(std::move(windowVisible)),
        pendingOpen_(std::move(pendingOpen)) {}

  void Status(httpd::ResponseWriter& w, httpd::Request& r);
  void Connect(httpd::ResponseWriter& w, httpd::Request& r);
  void Disconnect(httpd::ResponseWriter& w, httpd::Request& r);

 private:
  const std::shared_ptr<Backend> backend_;
  const std::shared_ptr<ConfigStore> config_;
  const secret::Ops secrets_;
  const std::function<bool()> windowVisible_;
  const std::shared_ptr<PendingOpen> pendingOpen_;
};

}  // namespace server
