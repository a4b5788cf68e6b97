// /api/notify, /api/open-url and /api/window/show: what the interface asks of the desktop
// around it. A raise request may name a place to open, which waits in the pending open for
// the next status poll.
#pragma once

#include <functional>
#include <memory>

#include "base/error.h"
#include "httpd/listener.h"
#include "server/config_store.h"
#include "server/deps.h"
#include "server/pending_open.h"

namespace server {

class WindowRoutes {
 public:
  WindowRoutes(std::shared_ptr<ConfigStore> config, Notifier notify, Opener openURL,
               std::function<void()> raiseWindow, std::shared_ptr<PendingOpen> pendingOpen)
      : config_(std::move(config)),
        notify_(std::move(notify)),
        openURL_(std::move(openURL)),
        raiseWindow_(std::move(raiseWindow)),
        pendingOpen_(std::move(pendingOpen)) {}

  void Notify(httpd::ResponseWriter& w, httpd::Request& r);
  void OpenURL(httpd::ResponseWriter& w, httpd::Request& r);
  void ShowWindow(httpd::ResponseWriter& w, httpd::Request& r);

 private:
  const std::shared_ptr<ConfigStore> config_;
  const Notifier notify_;
  const Opener openURL_;
  const std::function<void()> raiseWindow_;
  const std::shared_ptr<PendingOpen> pendingOpen_;
};

}  // namespace server
