// Upgrading records written by earlier versions. Those files may carry four legacy keys
// beside the present ones; they are read into `stored` and folded into the Config, and
// never written again.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"

namespace config {

struct Stored {
  Config config;
  std::string Server;       // "server": the VPN server, which old versions asked for first
  std::string PhoneServer;  // "phoneServer": the present Ostrel server
  std::string PhoneCert;    // "phoneCert": that server's certificate record
  bool NotifyOff = false;   // "notifyOff": one switch for all notifications
};

// All the steps below, in order; the result holds no legacy state.
Config migrate(Stored s);

// Clears a PBX override that only repeats what old versions derived from Ostrel.
void migrateEdge(Config& c);
// Spreads the old single switch over chat and calendar.
void migrateNotify(Stored& s);
// Runs migrateEdge and migrateNotify, then fills an empty Ostrel from the legacy addresses.
void migrateAddresses(Stored& s);
// Drops the scheme and the old port 8000 from the Ostrel address.
void migrateOstrel(Config& c);

// The Ostrel server old versions implied by their VPN server ("vpn.example.com" → "example.com").
std::string legacyDeriveOstrel(std::string_view server);
// The PBX old versions derived from the Ostrel address: "pbx." and its domain.
std::string legacyDerivePBX(std::string_view ostrel);

}  // namespace config
