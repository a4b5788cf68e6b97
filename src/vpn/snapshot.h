// The VPN status record the interface shows, and the tunnel's four states. Written as JSON
// with the members in a fixed order; "inUse" appears only when set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vpn {

enum class State { Disconnected, Connecting, Connected, Error };

// "disconnected", "connecting", "connected" or "error".
std::string_view StateText(State s);

struct Snapshot {
  vpn::State State = vpn::State::Disconnected;
  std::string Server;
  std::string Username;
  std::string IP;
  std::string Error;
  int64_t Since = 0;   // Unix seconds when the tunnel came up; 0 unless connected
  int64_t Uptime = 0;  // whole seconds since then
  double DownBps = 0;
  double UpBps = 0;
  uint64_t RxBytes = 0;
  uint64_t TxBytes = 0;
  double LatencyMs = 0;
  bool InUse = false;  // never set on this platform

  void WriteJSON(base::json::Writer& w) const;
  // The members alone, for replies that add their own beside them.
  void WriteMembers(base::json::Writer& w) const;
};

}  // namespace vpn
