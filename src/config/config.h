// The client's stored settings: one JSON file per user (client.json under the user's
// configuration folder). Load reads and upgrades files of earlier versions without writing
// them; Save replaces the file atomically with exactly the record's fields.
#pragma once

#include <string>

#include "base/error.h"

namespace config {

struct Config {
  std::string Ostrel;      // the Ostrel server address as the user typed it
  std::string Username;
  std::string VpnServer;   // override; empty means derived from Ostrel
  std::string PbxServer;   // override; empty means derived from Ostrel
  std::string ServerCert;  // VPN certificate pin
  std::string OstrelCert;  // recorded certificate records: a fingerprint, "public" or empty
  std::string PbxCert;
  // Stored negated, so a file without them has every notification on.
  bool NotifyChatOff = false;
  bool NotifyCalendarOff = false;
  bool NotifyOstrelOff = false;

  std::string VPN() const;
  std::string PBX() const;
  std::string OstrelAuthority() const;
  std::string OstrelBase() const;
  std::string PBXAuthority() const;
  bool ChatNotifications() const { return !NotifyChatOff; }
  bool CalendarNotifications() const { return !NotifyCalendarOff; }
  bool OstrelNotifications() const { return !NotifyOstrelOff; }
  // Whether a certificate record of the Ostrel server exists.
  bool OstrelTrustRecorded() const;

  bool operator==(const Config&) const = default;
};

// A record and the error met reading it. A missing file is an empty record and no error;
// after a decoding error, config holds what was decoded so far, not migrated.
struct Loaded {
  Config config;
  base::Error error;
};

// The configuration file of this process, fixed at first use.
const std::string& FilePath();

Loaded Load();
Loaded LoadFrom(const std::string& path);
// Creates the folder (0700) when needed and replaces the file (0600) through a temporary
// file in the same folder, so a failed save leaves the old file whole.
base::Error Save(const Config& cfg);
base::Error SaveTo(const std::string& path, const Config& cfg);

// Removes the temporary files that saves cut short (by a kill or a crash) left beside the
// file. Only this program's own temporary names for it are touched, and only regular files
// a minute old or more, so that a save in progress in another process keeps its file.
// Failures are ignored: the next start tries again.
void RemoveStaleTemporaries();
void RemoveStaleTemporariesOf(const std::string& path);

}  // namespace config
