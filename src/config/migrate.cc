/*
 * Folds a Stored record read from an older file into a plain Config. migrateAddresses settles the
 * PBX override, the notification switches and a missing Ostrel address. Then migrateOstrel strips
 * the scheme and port 8000 from Ostrel. Each step edits the Config in place, and migrate takes
 * Stored by value and moves its Config out.
 */
#include "config/migrate.h"

#include "base/net.h"
#include "base/strings.h"
#include "config/address_internal.h"

namespace config {

Config migrate(Stored s) {
  migrateAddresses(s);
  migrateOstrel(s.config);
  return std::move(s.config);
}

void migrateEdge(Config& c) {
  std::string legacy = legacyDerivePBX(c.Ostrel);
  // The match ignores case and surrounding spaces, so " PBX.GW.EXAMPLE.COM " clears when Ostrel is
  // "gw.example.com". An empty derived value clears nothing.
  if (!legacy.empty() && base::EqualFold(base::TrimSpace(c.PbxServer), legacy)) c.PbxServer.clear();
}

void migrateNotify(Stored& s) {
  if (!s.NotifyOff) return;
  s.config.NotifyChatOff = true;
  s.config.NotifyCalendarOff = true;
}

void migrateAddresses(Stored& s) {
  // The edge case compares against Ostrel as stored, before it is filled in below.
  migrateEdge(s.config);
  migrateNotify(s);
  Config& c = s.config;
  if (!base::TrimSpace(c.Ostrel).empty()) return;
  std::string server(base::TrimSpace(s.Server));
  std::string phone(base::TrimSpace(s.PhoneServer));
  if (server.empty() && phone.empty()) return;
  // phoneServer wins when set; otherwise server "vpn.example.com" gives Ostrel "example.com".
  c.Ostrel = phone.empty() ? legacyDeriveOstrel(server) : phone;
  if (c.VpnServer.empty()) c.VpnServer = server;
  if (c.OstrelCert.empty()) c.OstrelCert = s.PhoneCert;
}

void migrateOstrel(Config& c) {
  Base b = splitBase(c.Ostrel);
  auto hp = base::SplitHostPort(b.authority);
  // Only an explicit port 8000 with a non-empty host leads to a rewrite, so "[]:8000" and ":8001"
  // addresses stay as written.
  if (!hp || hp->port != "8000" || unbracket(hp->host).empty()) return;
  c.Ostrel = bracket(hp->host) + b.path;
}

std::string legacyDeriveOstrel(std::string_view server) {
  std::string_view host = base::TrimSpace(server);
  if (host.empty()) return "";
  auto hp = base::SplitHostPort(host);
  if (hp) host = hp->host;
  std::string_view domain = host;
  if (domain.starts_with("vpn.")) domain.remove_prefix(4);
  // The "vpn." prefix is dropped only when a dotted domain remains, so "vpn.local" and "vpn." stay
  // whole.
  if (!domain.empty() && domain.find('.') != std::string_view::npos) return std::string(domain);
  return std::string(host);
}

std::string legacyDerivePBX(std::string_view ostrel) {
  std::string domain = baseDomain(hostOf(ostrel));
  return domain.empty() ? "" : "pbx." + domain;
}

}  // namespace config
