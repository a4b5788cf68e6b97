/*
 * Tests the migration from three sides: the two legacy derivations on their own, and whole files
 * of earlier versions loaded through LoadFrom. Each loaded file is compared against the Config it
 * should become. The file cases also cover key matching without regard to case, unknown keys, a
 * JSON null, and loading that leaves the file's bytes untouched.
 */
#include "config/migrate.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/file.h"
#include "config/test_support.h"

namespace config {
namespace {

// The port is split off before the "vpn." prefix is looked at, and a bracketed IPv6 host comes
// back without its brackets.
TEST(Migrate, LegacyDeriveOstrel) {
  struct Case {
    std::string server, want;
  } cases[] = {
      {"", ""},
      {" \t", ""},
      {"vpn.example.com", "example.com"},
      {" vpn.example.com:443 ", "example.com"},
      {"VPN.example.com", "VPN.example.com"},  // the prefix is matched as written
      {"vpn.local", "vpn.local"},               // what remains holds no dot
      {"vpn.", "vpn."},
      {"gw.example.com", "gw.example.com"},
      {"[fe80::1]:443", "fe80::1"},
      {"10.0.0.1", "10.0.0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(legacyDeriveOstrel(c.server), c.want) << c.server;
}

// Scheme, port and path are ignored. IP addresses, "localhost" and an empty address have no domain
// and give "".
TEST(Migrate, LegacyDerivePBX) {
  struct Case {
    std::string ostrel, want;
  } cases[] = {
      {"gw.example.com", "pbx.gw.example.com"},
      {"https://gw.example.com:8443/suite", "pbx.gw.example.com"},
      {"10.1.2.3", ""},
      {"fe80::1", ""},
      {"localhost", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(legacyDerivePBX(c.ostrel), c.want) << c.ostrel;
}

// Files of earlier versions, read whole through LoadFrom.
TEST(Migrate, FilesLoadAsPresentRecords) {
  // Each case holds a file's whole JSON text and the Config it must load as; fields that want
  // leaves out must stay at their defaults.
  struct Case {
    std::string name, json;
    // The cases pin down the order of steps. notifyOff sets chat and calendar on top of present
    // keys but leaves the Ostrel switch alone. A set ostrel makes server, phoneServer and
    // phoneCert ignored. Present vpnServer and ostrelCert win over legacy values, and PbxCert is
    // read from "pbxSvcCert", not from its own name.
    Config want;
  } cases[] = {
      {"server alone implies the Ostrel server",
       R"({"server":"vpn.example.com"})",
       {.Ostrel = "example.com", .VpnServer = "vpn.example.com"}},
      {"every legacy key",
       R"({"server":"vpn.example.com","phoneServer":"gw.example.com","phoneCert":"public",)"
       R"("notifyOff":true,"username":"ann"})",
       {.Ostrel = "gw.example.com", .Username = "ann", .VpnServer = "vpn.example.com",
        .OstrelCert = "public", .NotifyChatOff = true, .NotifyCalendarOff = true}},
      {"phoneServer wins over server, trimmed",
       R"({"ostrel":"  ","server":" vpn.a.com ","phoneServer":" gw.b.com "})",
       {.Ostrel = "gw.b.com", .VpnServer = "vpn.a.com"}},
      {"phoneServer alone leaves the VPN derived",
       R"({"phoneServer":"gw.example.com"})",
       {.Ostrel = "gw.example.com"}},
      {"present overrides and records are kept",
       R"({"phoneServer":"gw.a.com","server":"vpn.a.com","vpnServer":"custom","ostrelCert":"keep",)"
       R"("phoneCert":"old"})",
       {.Ostrel = "gw.a.com", .VpnServer = "custom", .OstrelCert = "keep"}},
      {"a set ostrel ignores legacy addresses but not notifyOff",
       R"({"ostrel":"gw.example.com","server":"vpn.other.com","phoneServer":"x.other.com",)"
       R"("phoneCert":"abc","notifyOff":true,"notifyOstrelOff":false})",
       {.Ostrel = "gw.example.com", .NotifyChatOff = true, .NotifyCalendarOff = true}},
      {"notifyOff overrides chat and calendar and keeps the Ostrel switch",
       R"({"notifyOff":true,"notifyOstrelOff":true,"notifyChatOff":false})",
       {.NotifyChatOff = true, .NotifyCalendarOff = true, .NotifyOstrelOff = true}},
      {"an override repeating the old PBX default is cleared",
       R"({"ostrel":"gw.example.com","pbxServer":" PBX.GW.EXAMPLE.COM "})",
       {.Ostrel = "gw.example.com"}},
      {"another PBX override stays",
       R"({"ostrel":"gw.example.com","pbxServer":"pbx.other.example.com"})",
       {.Ostrel = "gw.example.com", .PbxServer = "pbx.other.example.com"}},
      {"the PBX check sees ostrel as stored, before legacy addresses fill it",
       R"({"server":"vpn.example.com","pbxServer":"pbx.example.com"})",
       {.Ostrel = "example.com", .VpnServer = "vpn.example.com", .PbxServer = "pbx.example.com"}},
      {"port 8000 and the scheme are dropped",
       R"({"ostrel":"https://gw.example.com:8000/suite/"})",
       {.Ostrel = "gw.example.com/suite"}},
      {"port 8000 on a bracketed IPv6 host",
       R"({"ostrel":"[fe80::1]:8000"})",
       {.Ostrel = "[fe80::1]"}},
      {"port 8000 on a legacy phone server",
       R"({"phoneServer":"http://gw.example.com:8000"})",
       {.Ostrel = "gw.example.com"}},
      {"another port stays as it was",
       R"({"ostrel":"https://gw.example.com:8001/"})",
       {.Ostrel = "https://gw.example.com:8001/"}},
      {"port 8000 without a host stays",
       R"({"ostrel":"[]:8000"})",
       {.Ostrel = "[]:8000"}},
      {"keys match without regard to case; unknown keys are ignored",
       R"({"OSTREL":"gw.example.com","UserName":"ann","PbxSvcCert":"x","VPNSERVER":"v",)"
       R"("NotifyOff":true,"unknown":{"a":1}})",
       {.Ostrel = "gw.example.com", .Username = "ann", .VpnServer = "v", .PbxCert = "x",
        .NotifyChatOff = true, .NotifyCalendarOff = true}},
      {"the field name PbxCert is not a key",
       R"({"pbxCert":"x"})",
       {}},
      {"null changes nothing",
       "null",
       {}},
  };
  // One path is rewritten for every case, so no case sees what the one before it wrote.
  TempDir tmp;
  std::string path = tmp.path() + "/client.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(base::WriteFileAtomic(path, c.json, 0600));
    Loaded loaded = LoadFrom(path);
    EXPECT_FALSE(loaded.error) << loaded.error.Text();
    // The Config is compared whole, so any field a step sets by mistake fails the case.
    EXPECT_EQ(loaded.config, c.want);
    // The file is compared byte for byte afterwards, which shows that migration changes only the
    // Config in memory.
    EXPECT_EQ(*base::ReadFile(path), c.json) << "loading never writes";
  }
}

}  // namespace
}  // namespace config
