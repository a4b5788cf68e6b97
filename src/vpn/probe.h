// What the manager's once-a-second poll learns about the tunnel: the interface's IPv4
// address, its byte counters, and the round-trip time to the server. Failures are silent:
// an empty address, no sample, or 0 milliseconds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vpn/traffic.h"

namespace vpn {

class Probe {
 public:
  virtual ~Probe() = default;
  virtual std::string ifaceIP(const std::string& iface) = 0;
  virtual std::optional<Counters> readCounters(const std::string& iface) = 0;
  virtual double pingHost(const std::string& server) = 0;
};

// getifaddrs, /sys/class/net/<iface>/statistics, and one ping with a 2-second deadline.
std::shared_ptr<Probe> systemProbe();

// The host to ping for a server: the text before the last colon when there is a port,
// otherwise all of it (so a bracketed IPv6 server keeps its brackets); empty for none.
std::string pingTarget(std::string_view server);
// The milliseconds after "time=" in ping's output, or 0.
double parsePingTime(std::string_view output);

}  // namespace vpn
