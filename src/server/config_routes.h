// /api/config, /api/notifications and /api/autostart: the settings view reads and saves the
// configuration, and flips the switches that take effect at once. Saving keeps the user's
// password in the secret store in step with the user name, and tells a sticky host that
// keeps notes per account of another account.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "autostart/ops.h"
#include "base/task_group.h"
#include "httpd/listener.h"
#include "secret/ops.h"
#include "server/backend.h"
#include "server/config_store.h"
#include "server/error_codes.h"
#include "server/ostrel_link.h"
#include "server/sticky.h"

namespace server {

class ConfigRoutes {
 public:
  struct Setup {
    std::shared_ptr<ConfigStore> config;
    std::shared_ptr<OstrelLink> ostrel;
    std::shared_ptr<Backend> backend;
    secret::Ops secrets;
    autostart::Ops autostart;
    std::string version;
    bool hasWindow;  // start at sign-in needs a window to start into
    // What the platform hooks offer: a native media handler, a share inbox, a share-out host.
    bool nativeMedia;
    bool shareIn;
    bool shareOut;
    std::shared_ptr<StickyHost> stickies;
  };
  explicit ConfigRoutes(Setup s) : s_(std::move(s)) {}

  void Config(httpd::ResponseWriter& w, httpd::Request& r);
  void Notifications(httpd::ResponseWriter& w, httpd::Request& r);
  void Autostart(httpd::ResponseWriter& w, httpd::Request& r);

 private:
  // A refusal worked out under the configuration's lock, answered once it is released.
  struct Refusal {
    unsigned status;
    std::string message;
  };
  static Refusal refusal(const CodedError& e) { return {statusOf(e.code), e.text}; }
  void postConfig(httpd::ResponseWriter& w, httpd::Request& r);
  // Saves next (its notification switches taken from the stored configuration, returned in
  // old) and keeps the stored password in step with its user name.
  std::optional<Refusal> saveSettings(config::Config& next, const std::string& typedPassword,
                                      config::Config& old);
  base::Result<std::string> keptPassword(const std::string& username);
  // Tells a sticky host that keeps notes per account of the account the settings now name.
  void noticeAccountChange(const config::Config& after);

  // The settings as the interface reads them back (GET and POST /api/config).
  std::string snapshot(const config::Config& c);
  bool canAutostart();

  const Setup s_;
  base::TaskGroup notices_;  // the sticky host is told without holding up the reply
};

// The three notification switches, each true when that kind is on.
std::string notificationsJSON(const config::Config& c);

}  // namespace server
