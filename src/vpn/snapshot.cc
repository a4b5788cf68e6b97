/*
 * Gives each state its text and writes a Snapshot as JSON members in a fixed order. The byte
 * counters are written as decimal digits through Raw and to_string, so the largest 64-bit value
 * appears whole.
 */
#include "vpn/snapshot.h"

namespace vpn {

std::string_view StateText(State s) {
  switch (s) {
    case State::Disconnected:
      return "disconnected";
    case State::Connecting:
      return "connecting";
    case State::Connected:
      return "connected";
    case State::Error:
      return "error";
  }
  // Reached only for a value outside the four enumerators, which a cast can produce; it reads as
  // disconnected.
  return "disconnected";
}

void Snapshot::WriteJSON(base::json::Writer& w) const {
  w.BeginObject();
  WriteMembers(w);
  w.EndObject();
}

void Snapshot::WriteMembers(base::json::Writer& w) const {
  w.Member("state", StateText(State))
      .Member("server", Server)
      .Member("username", Username)
      .Member("ip", IP)
      .Member("error", Error)
      .Member("since", Since)
      .Member("uptime", Uptime)
      .Member("downBps", DownBps)
      .Member("upBps", UpBps)
      .Key("rxBytes")
      .Raw(std::to_string(RxBytes))
      .Key("txBytes")
      .Raw(std::to_string(TxBytes))
      .Member("latencyMs", LatencyMs);
  if (InUse) w.Member("inUse", true);
}

}  // namespace vpn
