/*
 * Turns two byte-counter samples into bits per second: the byte difference times 8, divided by the
 * seconds between them. For example, 1000 bytes in 0.5 s gives 16000.
 */
#include "vpn/traffic.h"

namespace vpn {
namespace {

double bitsPerSecond(uint64_t before, uint64_t now, double seconds) {
  return now < before ? 0 : static_cast<double>(now - before) * 8 / seconds;
}

}  // namespace

Throughput rate(const std::optional<Counters>& prev, const Counters& cur) {
  Throughput t{.rxBytes = cur.rxBytes, .txBytes = cur.txBytes};
  if (!prev) return t;
  double dt = std::chrono::duration<double>(cur.at - prev->at).count();
  if (dt <= 0) return t;
  t.downBps = bitsPerSecond(prev->rxBytes, cur.rxBytes, dt);
  t.upBps = bitsPerSecond(prev->txBytes, cur.txBytes, dt);
  return t;
}

}  // namespace vpn
