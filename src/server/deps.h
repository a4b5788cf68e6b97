// Everything the local API server reaches outside itself, given once at construction and
// never changed afterwards. A missing capability (an empty function or pointer) makes its
// endpoints answer with a fixed refusal.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "autostart/ops.h"
#include "base/error.h"
#include "httpd/listener.h"
#include "secret/ops.h"
#include "server/backend.h"
#include "server/notify_target.h"
#include "server/share_out_host.h"
#include "server/sticky.h"
#include "share/inbox.h"

namespace server {

// Opens an address with the system; an error when it could not be started.
using Opener = std::function<base::Error(const std::string& address)>;
// Posts a desktop notification; true when the system accepted it.
using Notifier =
    std::function<bool(const std::string& title, const std::string& body, const NotifyTarget*)>;

struct Deps {
  std::shared_ptr<Backend> backend;  // the VPN
  std::string version;               // this build's, as the settings view shows it
  std::string configPath;            // the configuration file
  secret::Ops secrets = secret::KeyringOps();
  autostart::Ops autostart = autostart::EntryOps();
  Opener openBrowser;  // the identity provider's sign-in page
  Opener openURL;      // links the interface asks to open
  std::function<void()> raiseWindow;
  std::function<bool()> windowVisible;
  Notifier notify;
  std::shared_ptr<StickyHost> stickies;
  // The share inbox and the share-out host; this build has neither.
  std::shared_ptr<share::Inbox> shareInbox;
  std::shared_ptr<ShareOutHost> shareOut;
  httpd::Handler media;  // a native media handler for /api/media/
  // The Ostrel address of a managing domain, whose configurations need no stored password.
  std::string domainOstrel;
};

}  // namespace server
