/*
 * Table test of rate(): each case pairs an optional earlier Counters sample with a current one,
 * checks the download and upload bits per second, and checks that the byte totals pass through
 * unchanged.
 */
#include "vpn/traffic.h"

#include <gtest/gtest.h>

namespace vpn {
namespace {

using namespace std::chrono_literals;

TEST(Rate, BitsPerSecondBetweenSamples) {
  const auto t0 = std::chrono::steady_clock::time_point(10s);
  const Counters first{1000, 500, t0};
  struct Case {
    const char* name;
    std::optional<Counters> prev;
    Counters cur;
    // Bytes become bits: 1000 more received bytes in 1 s give 8000, in 500 ms 16000; a counter
    // below its earlier value gives 0.
    double down, up;
  } cases[] = {
      {"first sample", std::nullopt, first, 0, 0},
      {"one second later", first, {2000, 750, t0 + 1s}, 8000, 2000},
      {"half a second later", first, {2000, 750, t0 + 500ms}, 16000, 4000},
      {"no time passed", first, {2000, 750, t0}, 0, 0},
      {"received counter reset", first, {10, 1500, t0 + 2s}, 0, 4000},
      {"sent counter reset", first, {1500, 0, t0 + 2s}, 2000, 0},
  };
  for (const Case& c : cases) {
    Throughput t = rate(c.prev, c.cur);
    EXPECT_DOUBLE_EQ(t.downBps, c.down) << c.name;
    EXPECT_DOUBLE_EQ(t.upBps, c.up) << c.name;
    EXPECT_EQ(t.rxBytes, c.cur.rxBytes) << c.name;
    EXPECT_EQ(t.txBytes, c.cur.txBytes) << c.name;
  }
}

}  // namespace
}  // namespace vpn
