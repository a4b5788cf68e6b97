// The local API server: one loopback HTTP server per run that serves the embedded interface
// and the /api routes, guarded by a token made fresh for each run. Requests whose Host does
// not name this listener by a loopback name are refused before any guard or handler runs,
// which keeps other web pages (and DNS-rebinding ones) out.
//
// Hooks (native capabilities) are set after New and before serving starts, and never change
// afterwards; a missing hook makes its endpoints answer with a fixed refusal.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "autostart/ops.h"
#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "httpd/listener.h"
#include "httpd/mux.h"
#include "ostrel/session.h"
#include "secret/ops.h"
#include "server/backend.h"
#include "server/notify_target.h"
#include "server/sticky.h"

namespace server {

inline constexpr uint16_t kPort = 47316;

class Server : public std::enable_shared_from_this<Server> {
 public:
  using Opener = std::function<base::Error(const std::string& address)>;
  // Posts a desktop notification; true when the system accepted it.
  using Notifier =
      std::function<bool(const std::string& title, const std::string& body, const NotifyTarget*)>;

  static base::Result<std::shared_ptr<Server>> New(std::shared_ptr<Backend> backend,
                                                   std::string version);

  // 127.0.0.1:47316, or a port the system picks when that one is taken.
  base::Result<std::unique_ptr<httpd::Listener>> Listen();
  // Serves HTTP on the listener until serving fails; returns that error.
  base::Error Serve(httpd::Listener& listener);
  // The whole server as one handler (Host check, then the routes).
  httpd::Handler Handler();
  const std::string& Token() const { return token_; }
  const std::shared_ptr<ostrel::Session>& Phone() const { return phone_; }
  // Brings the client in line with the stored configuration, for a caller outside the server.
  void SyncPhone() { syncPhone(); }

  void SetBrowserOpener(Opener f) { openBrowser_ = std::move(f); }
  void SetURLOpener(Opener f) { openURL_ = std::move(f); }
  void SetWindowRaiser(std::function<void()> f) { raiseWindow_ = std::move(f); }
  void SetWindowVisibility(std::function<bool()> f) { windowVisible_ = std::move(f); }
  void SetNotifier(Notifier f) { notify_ = std::move(f); }
  // The secret store is the desktop keyring unless replaced as a whole (tests).
  void SetSecretStore(secret::Ops ops) { secrets_ = std::move(ops); }
  // Start at sign-in is the desktop's autostart entry unless replaced as a whole (tests).
  void SetAutostart(autostart::Ops ops) { autostart_ = std::move(ops); }
  void SetStickyHost(std::shared_ptr<StickyHost> host) { stickies_ = std::move(host); }
  // The Ostrel address of a managing domain, whose configurations need no stored password.
  void SetDomainOstrel(std::string address) { domainOstrel_ = std::move(address); }

  // A place in the interface the user asked to open from outside (a clicked notification),
  // kept until the interface's next status poll collects it.
  void OpenTarget(const NotifyTarget* target);

 private:
  Server(std::shared_ptr<Backend> backend, std::string token, std::string version)
      : backend_(std::move(backend)), token_(std::move(token)), version_(std::move(version)) {}
  void routes();
  bool hostAllowed(std::string_view host) const;
  httpd::Handler guarded(void (Server::*handler)(httpd::ResponseWriter&, httpd::Request&));

  void makePhone();
  // Reloads the configuration and the stored password into the client; returns the former.
  config::Config syncPhone();
  // syncPhone at most once per 30 seconds, for the chat relay's constant traffic.
  void syncPhoneForChat();
  static base::Context ostrelCallContext(const httpd::Request& r);
  bool fromDomain(const config::Config& c) const;
  bool waitingForPassword(const config::Config& c);

  void handleFeatures(httpd::ResponseWriter& w, httpd::Request& r);

  // A refusal worked out under a lock, answered once the lock is released.
  struct Refusal {
    unsigned status;
    std::string message;
  };
  void handleConfig(httpd::ResponseWriter& w, httpd::Request& r);
  void postConfig(httpd::ResponseWriter& w, httpd::Request& r);
  // Saves next (its notification switches taken from the stored configuration, returned in
  // old) and keeps the stored password in step with its user name.
  std::optional<Refusal> saveSettings(config::Config& next, const std::string& typedPassword,
                                      config::Config& old);
  void handleNotifications(httpd::ResponseWriter& w, httpd::Request& r);
  void handleAutostart(httpd::ResponseWriter& w, httpd::Request& r);
  // The settings as the interface reads them back (GET and POST /api/config).
  std::string configSnapshot(const config::Config& c);
  // The three notification switches, each true when that kind is on.
  static std::string notificationsResp(const config::Config& c);
  base::Result<std::string> keptPassword(const std::string& username);
  // Start at sign-in needs the system's support and a window to start into.
  bool canAutostart();
  std::string updateStaged();
  bool updatesDisabled();
  // Tells a sticky host that keeps notes per account of the account the settings now name.
  void noticeAccountChange(const config::Config& after);

  void handleSSO(httpd::ResponseWriter& w, httpd::Request& r);
  void handleSSOStart(httpd::ResponseWriter& w, httpd::Request& r);
  void handleSSOCallback(httpd::ResponseWriter& w, httpd::Request& r);
  void handlePassword(httpd::ResponseWriter& w, httpd::Request& r);
  void handleStatus(httpd::ResponseWriter& w, httpd::Request& r);
  void handleConnect(httpd::ResponseWriter& w, httpd::Request& r);
  void handleDisconnect(httpd::ResponseWriter& w, httpd::Request& r);
  void handleNotify(httpd::ResponseWriter& w, httpd::Request& r);
  void handleOpenURL(httpd::ResponseWriter& w, httpd::Request& r);
  void handleShowWindow(httpd::ResponseWriter& w, httpd::Request& r);
  base::Result<std::optional<NotifyTarget>> showTarget(httpd::Request& r);
  std::optional<NotifyTarget> takeOpenTarget();

  const std::shared_ptr<Backend> backend_;
  const std::string token_;
  const std::string version_;
  Opener openBrowser_;
  Opener openURL_;
  std::function<void()> raiseWindow_;
  std::function<bool()> windowVisible_;
  Notifier notify_;
  secret::Ops secrets_ = secret::KeyringOps();
  autostart::Ops autostart_ = autostart::EntryOps();
  std::shared_ptr<StickyHost> stickies_;
  std::string domainOstrel_;
  std::shared_ptr<ostrel::Session> phone_;
  std::mutex phonePasswordMu_;
  std::string phonePassword_;  // the password last handed to the client
  std::mutex configMu_;        // every read-modify-write of the configuration file
  std::mutex chatSyncMu_;
  std::chrono::steady_clock::time_point chatSyncedAt_;
  std::mutex openMu_;
  std::optional<NotifyTarget> openTarget_;
  // The page language of the latest sign-on start; none before the first.
  std::atomic<std::shared_ptr<const std::string>> ssoLocale_;
  httpd::Mux mux_;
  std::atomic<uint16_t> port_ = 0;
};

// 32 random bytes as 64 lower-case hexadecimal digits.
base::Result<std::string> newToken();

}  // namespace server
