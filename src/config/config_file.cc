/*
 * Reads and writes the settings as JSON. LoadFrom decodes current and legacy keys into a Stored
 * record and calls migrate only when decoding succeeded. SaveTo writes only the current fields
 * through encode, so legacy keys disappear at the first save.
 */
#include "config/config.h"

#include "base/file.h"
#include "base/json.h"
#include "config/migrate.h"

namespace config {
namespace {

// Member order and omissions are part of the file's format.
std::string encode(const Config& c) {
  base::json::Writer w(2);
  // ostrel and username are written even when empty. Everything else is optional.
  w.BeginObject().Member("ostrel", c.Ostrel).Member("username", c.Username);
  // Empty strings and false flags are left out, and decoding reads their absence back as the same
  // defaults.
  auto optional = [&w](std::string_view key, const std::string& value) {
    if (!value.empty()) w.Member(key, value);
  };
  optional("vpnServer", c.VpnServer);
  optional("pbxServer", c.PbxServer);
  optional("serverCert", c.ServerCert);
  optional("ostrelCert", c.OstrelCert);
  optional("pbxSvcCert", c.PbxCert);
  auto flag = [&w](std::string_view key, bool value) {
    if (value) w.Member(key, true);
  };
  flag("notifyChatOff", c.NotifyChatOff);
  flag("notifyCalendarOff", c.NotifyCalendarOff);
  flag("notifyOstrelOff", c.NotifyOstrelOff);
  w.EndObject();
  return w.Take() + "\n";
}

// Legacy keys land in Stored's own fields, not in Config; only migrate moves their values over.
base::Error decode(std::string_view text, Stored& s) {
  Config& c = s.config;
  return base::json::DecodeText(text, {
      {"ostrel", &c.Ostrel},
      {"username", &c.Username},
      {"vpnServer", &c.VpnServer},
      {"pbxServer", &c.PbxServer},
      {"serverCert", &c.ServerCert},
      {"ostrelCert", &c.OstrelCert},
      {"pbxSvcCert", &c.PbxCert},
      {"notifyChatOff", &c.NotifyChatOff},
      {"notifyCalendarOff", &c.NotifyCalendarOff},
      {"notifyOstrelOff", &c.NotifyOstrelOff},
      {"server", &s.Server},
      {"phoneServer", &s.PhoneServer},
      {"phoneCert", &s.PhoneCert},
      {"notifyOff", &s.NotifyOff},
  });
}

}  // namespace

Loaded LoadFrom(const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text) {
    // A missing file gives an empty record and no error, and nothing is created.
    if (text.error().Is(base::kNotExist)) return {};
    // Any other read failure gives an empty record with the error.
    return {{}, text.error()};
  }
  Stored s;
  // After a decode error the partial Config is returned as it is, and any legacy values read are
  // dropped.
  if (base::Error err = decode(*text, s)) return {std::move(s.config), err};
  return {migrate(std::move(s)), {}};
}

base::Error SaveTo(const std::string& path, const Config& cfg) {
  // The folder must exist before the atomic write can place its temporary beside the file.
  if (base::Error err = base::MakeDirs(base::DirName(path), 0700)) return err;
  return base::WriteFileAtomic(path, encode(cfg), 0600);
}

Loaded Load() { return LoadFrom(FilePath()); }

base::Error Save(const Config& cfg) { return SaveTo(FilePath(), cfg); }

}  // namespace config
