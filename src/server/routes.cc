#include "server/routes.h"

#include "httpd/file_server.h"
#include "ostrel/chat_client.h"
#include "ostrel/proxy.h"
#include "server/chat_routes.h"
#include "server/config_routes.h"
#include "server/features_routes.h"
#include "server/files_routes.h"
#include "server/groupware_routes.h"
#include "server/guards.h"
#include "server/mail_routes.h"
#include "server/share_in_routes.h"
#include "server/share_out_routes.h"
#include "server/signin_routes.h"
#include "server/sticky_routes.h"
#include "server/vpn_routes.h"
#include "server/web_files.h"
#include "server/window_routes.h"

namespace server {
namespace {

// A handler that calls method on group, which it keeps alive.
template <class Group>
httpd::Handler on(std::shared_ptr<Group> group,
                  void (Group::*method)(httpd::ResponseWriter&, httpd::Request&)) {
  return [group = std::move(group), method](httpd::ResponseWriter& w, httpd::Request& r) {
    ((*group).*method)(w, r);
  };
}

// A handler that calls method on group for name, as one handler serves several routes.
template <class Group>
httpd::Handler on(std::shared_ptr<Group> group,
                  void (Group::*method)(std::string_view, httpd::ResponseWriter&, httpd::Request&),
                  std::string name) {
  return [group = std::move(group), method, name = std::move(name)](httpd::ResponseWriter& w,
                                                                    httpd::Request& r) {
    ((*group).*method)(name, w, r);
  };
}

// A sticky handler that calls method on group, which it keeps alive; stickyRoute wraps it.
template <class Group>
StickyHandler onHost(std::shared_ptr<Group> group,
                     void (Group::*method)(httpd::ResponseWriter&, httpd::Request&, StickyHost&)) {
  return [group = std::move(group), method](httpd::ResponseWriter& w, httpd::Request& r,
                                            StickyHost& host) { ((*group).*method)(w, r, host); };
}

}  // namespace

void addRoutes(httpd::Mux& mux, const std::string& token, const Deps& deps, const Shared& shared) {
  auto vpn = std::make_shared<VpnRoutes>(deps.backend, shared.config, deps.secrets,
                                         deps.windowVisible, shared.pendingOpen);
  auto settings = std::make_shared<ConfigRoutes>(ConfigRoutes::Setup{
      .config = shared.config,
      .ostrel = shared.ostrel,
      .backend = deps.backend,
      .secrets = deps.secrets,
      .autostart = deps.autostart,
      .version = deps.version,
      .hasWindow = deps.raiseWindow != nullptr,
      .nativeMedia = deps.media != nullptr,
      .shareIn = deps.shareInbox != nullptr,
      .shareOut = deps.shareOut != nullptr,
      .stickies = deps.stickies,
  });
  auto signIn = std::make_shared<SignInRoutes>(shared.config, shared.ostrel, deps.secrets,
                                               deps.openBrowser, deps.raiseWindow);
  auto features = std::make_shared<FeaturesRoutes>(shared.ostrel);
  auto window = std::make_shared<WindowRoutes>(shared.config, deps.notify, deps.openURL,
                                               deps.raiseWindow, shared.pendingOpen);
  auto files = std::make_shared<FilesRoutes>(shared.ostrel, deps.media);
  auto mail = std::make_shared<MailRoutes>(shared.ostrel);
  auto groupware = std::make_shared<GroupwareRoutes>(shared.ostrel);
  // One chat client, so the relay and the shares to chat hold one chat token.
  auto chatClient = std::make_shared<ostrel::ChatClient>(shared.ostrel->Session());
  auto chat = std::make_shared<ChatRoutes>(shared.ostrel, chatClient);
  auto sticky = std::make_shared<StickyRoutes>(shared.config);
  auto shareIn = std::make_shared<ShareInRoutes>(deps.shareInbox);
  auto shareOut = std::make_shared<ShareOutRoutes>(shared.ostrel, chatClient, deps.shareOut);
  // An item is fetched with GET, which an image element sends with the token in the query;
  // removals need the header.
  auto shareItem = [onGet = authEither(token, on(shareIn, &ShareInRoutes::In)),
                    other = auth(token, on(shareIn, &ShareInRoutes::In))](httpd::ResponseWriter& w,
                                                                          httpd::Request& r) {
    (r.Method() == "GET" ? onGet : other)(w, r);
  };
  auto stickyOn = [&](const char* method, auto handler) {
    return auth(token, stickyRoute(method, deps.stickies, onHost(sticky, handler)));
  };

  // clang-format off
  // Path                            Guarded handler                                        Methods
  mux.Handle("/api/status",          auth(token, on(vpn, &VpnRoutes::Status)),           // any
             httpd::Runs::onLoop);
  mux.Handle("/api/connect",         auth(token, on(vpn, &VpnRoutes::Connect)));         // POST
  mux.Handle("/api/disconnect",      auth(token, on(vpn, &VpnRoutes::Disconnect)));      // POST
  mux.Handle("/api/config",          auth(token, on(settings, &ConfigRoutes::Config)));  // GET POST
  mux.Handle("/api/notifications",   auth(token, on(settings, &ConfigRoutes::Notifications)));  // POST
  mux.Handle("/api/autostart",       auth(token, on(settings, &ConfigRoutes::Autostart)));  // POST
  mux.Handle("/api/phone/history",   auth(token, on(groupware, &GroupwareRoutes::PhonePassthrough, "history")));  // any
  mux.Handle("/api/phone/prefs",     auth(token, on(groupware, &GroupwareRoutes::PhonePassthrough, "prefs")));  // any
  mux.Handle("/api/features",        auth(token, on(features, &FeaturesRoutes::Features)));  // any
  mux.Handle("/api/sso",             auth(token, on(signIn, &SignInRoutes::SSO)));       // GET DELETE
  mux.Handle("/api/sso/start",       auth(token, on(signIn, &SignInRoutes::SSOStart)));  // POST
  mux.Handle("/api/password",        auth(token, on(signIn, &SignInRoutes::Password)));  // POST
  // The browser that the identity provider sends back does not know the token.
  mux.Handle("/sso/callback",        on(signIn, &SignInRoutes::SSOCallback));            // GET
  // "/api/groupware/collections" ... "/api/strova/op", one per endpoint of the proxy.
  for (std::string_view name : ostrel::ProxyEndpoints()) {
    mux.Handle("/api/" + std::string(name), auth(token, on(groupware, &GroupwareRoutes::OstrelProxy, std::string(name))));  // any
  }
  mux.Handle("/api/chat/config",     auth(token, on(chat, &ChatRoutes::Config)));        // GET POST
  mux.Handle("/api/chat/_matrix/",   auth(token, on(chat, &ChatRoutes::Relay)));         // any
  mux.Handle("/api/mail/compose",    auth(token, on(mail, &MailRoutes::MailDraft)));     // POST
  mux.Handle("/api/files/",          auth(token, on(files, &FilesRoutes::Relay)));       // any
  // A download may be a plain link that the web view follows, with the token in its query.
  mux.Handle("/api/files/download",  authEither(token, on(files, &FilesRoutes::Relay)));  // any
  mux.Handle("/api/notify",          auth(token, on(window, &WindowRoutes::Notify)));    // POST
  mux.Handle("/api/media/",          auth(token, on(files, &FilesRoutes::Media)));       // any
  mux.Handle("/api/open-url",        auth(token, on(window, &WindowRoutes::OpenURL)));   // POST
  mux.Handle("/api/window/show",     auth(token, on(window, &WindowRoutes::ShowWindow)));  // POST
  mux.Handle("/api/share/in",        auth(token, on(shareIn, &ShareInRoutes::List)));  // GET
  mux.Handle("/api/share/in/",       shareItem);                                         // GET DELETE
  mux.Handle("/api/share/out",       auth(token, on(shareOut, &ShareOutRoutes::Out)));  // POST
  mux.Handle("/api/sticky/list",     stickyOn("GET", &StickyRoutes::List));
  mux.Handle("/api/sticky/open",     stickyOn("POST", &StickyRoutes::Open));
  mux.Handle("/api/sticky/close",    stickyOn("POST", &StickyRoutes::Close));
  mux.Handle("/api/sticky/paint",    stickyOn("POST", &StickyRoutes::Paint));
  mux.Handle("/api/sticky/flushed",  stickyOn("POST", &StickyRoutes::Flushed));
  mux.Handle("/api/sticky/drag",     stickyOn("POST", &StickyRoutes::Drag));
  // clang-format on
  mux.Handle("/", httpd::FileServer(std::make_shared<httpd::FileTree>(webFiles())),
             httpd::Runs::onLoop);
}

}  // namespace server
