// Traffic samples of the tunnel interface and the rates between two of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vpn {

struct Counters {
  uint64_t rxBytes = 0;
  uint64_t txBytes = 0;
  std::chrono::steady_clock::time_point at;
};

struct Throughput {
  double downBps = 0;  // bits per second
  double upBps = 0;
  uint64_t rxBytes = 0;  // the interface's cumulative counters at the last sample
  uint64_t txBytes = 0;
};

// Rates from prev to cur: 0 without an earlier sample or elapsed time, and 0 for a
// direction whose counter went down (the interface was reset).
Throughput rate(const std::optional<Counters>& prev, const Counters& cur);

}  // namespace vpn
