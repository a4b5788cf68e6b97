// What the settings view reads back: the stored settings with what follows from them and
// what this build and this system offer.
#include "base/json.h"
#include "config/address.h"
#include "server/config_routes.h"

namespace server {
namespace {

constexpr std::string_view kPlatform = "linux";

}  // namespace

std::string notificationsJSON(const config::Config& c) {
  base::json::Writer j;
  j.BeginObject()
      .Member("chat", c.ChatNotifications())
      .Member("calendar", c.CalendarNotifications())
      .Member("ostrel", c.OstrelNotifications())
      .EndObject();
  return j.Take();
}

bool ConfigRoutes::canAutostart() { return s_.autostart.Supported() && s_.hasWindow; }

std::string ConfigRoutes::snapshot(const config::Config& c) {
  // Asked in this order, so that each source is consulted once and predictably.
  const bool hasPassword = !c.Username.empty() && s_.secrets.Has(c.Username);
  const Backend::Health health = s_.backend->GetHealth();
  const bool keyring = s_.secrets.Available();
  const std::string keyringProblem = keyring ? "" : s_.secrets.Problem();
  const std::string vpnSuggest = config::DeriveVPN(c.Ostrel);
  const std::string pbxSuggest = config::DerivePBX(c.Ostrel);
  // No updater exists in this build: nothing is staged, and updating counts as switched off.
  const std::string updateVersion;
  const bool updates = false;
  const bool autostartSupported = canAutostart();
  const bool autostartOn = autostartSupported && s_.autostart.Enabled();
  const bool domain = s_.ostrel->FromDomain(c);

  base::json::Writer j;
  j.BeginObject()
      .Member("ostrel", c.Ostrel)
      .Member("username", c.Username)
      .Member("vpnServer", c.VpnServer)
      .Member("pbxServer", c.PbxServer)
      .Member("vpnSuggest", vpnSuggest)
      .Member("pbxSuggest", pbxSuggest)
      .Member("serverCert", c.ServerCert)
      .Member("ostrelCert", c.OstrelCert)
      .Member("pbxCert", c.PbxCert)
      .Member("hasPassword", hasPassword)
      .Member("configured", !c.Ostrel.empty() && !c.Username.empty() && hasPassword)
      .Member("version", s_.version)
      .Member("updateVersion", updateVersion)
      .Member("updates", updates)
      .Member("platform", kPlatform)
      .Member("keyring", keyring)
      .Member("openconnect", health.openconnect)
      .Member("service", health.service);
  if (!keyringProblem.empty()) j.Member("keyringProblem", keyringProblem);
  j.Member("autostart", autostartOn)
      .Member("autostartSupported", autostartSupported)
      .Key("notifications")
      .Raw(notificationsJSON(c))
      .Member("nativeMedia", s_.nativeMedia)
      .Member("domain", domain)
      .Member("shareIn", s_.shareIn)
      .Member("shareOut", s_.shareOut)
      .EndObject();
  return j.Take();
}

}  // namespace server
