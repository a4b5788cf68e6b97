// What the settings view reads back: the stored settings with what follows from them and
// what this build and this system offer.
#include "base/json.h"
#include "config/address.h"
#include "server/server.h"

namespace server {
namespace {

constexpr std::string_view kPlatform = "linux";

}  // namespace

std::string Server::notificationsResp(const config::Config& c) {
  base::json::Writer j;
  j.BeginObject()
      .Member("chat", c.ChatNotifications())
      .Member("calendar", c.CalendarNotifications())
      .Member("ostrel", c.OstrelNotifications())
      .EndObject();
  return j.Take();
}

bool Server::canAutostart() { return autostart_.Supported() && raiseWindow_ != nullptr; }

// No updater exists in this build: nothing is staged, and updating counts as switched off.
std::string Server::updateStaged() { return ""; }
bool Server::updatesDisabled() { return true; }

std::string Server::configSnapshot(const config::Config& c) {
  // Asked in this order, so that each source is consulted once and predictably.
  const bool hasPassword = !c.Username.empty() && secrets_.Has(c.Username);
  const Backend::Health health = backend_->GetHealth();
  const bool keyring = secrets_.Available();
  const std::string keyringProblem = keyring ? "" : secrets_.Problem();
  const std::string vpnSuggest = config::DeriveVPN(c.Ostrel);
  const std::string pbxSuggest = config::DerivePBX(c.Ostrel);
  const std::string updateVersion = updateStaged();
  const bool updates = !updatesDisabled();
  const bool autostartSupported = canAutostart();
  const bool autostartOn = autostartSupported && autostart_.Enabled();
  const bool domain = fromDomain(c);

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
      .Member("version", version_)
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
      .Raw(notificationsResp(c))
      // No media handler, share inbox or share-out host exists in this build.
      .Member("nativeMedia", false)
      .Member("domain", domain)
      .Member("shareIn", false)
      .Member("shareOut", false)
      .EndObject();
  return j.Take();
}

}  // namespace server
