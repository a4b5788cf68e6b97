/*
 * Installs a sink that records each level and line, then checks that every level reaches it
 * unchanged and that Limited writes at most one line per interval with a count of those it
 * dropped.
 */
#include "base/log.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace base::log {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSink([this](Level level, std::string_view line) { lines_.emplace_back(level, line); });
  }
  // An empty sink restores standard error, so later tests do not log into this destroyed fixture.
  void TearDown() override { SetSink({}); }

  std::vector<std::pair<Level, std::string>> lines_;
};

TEST_F(LogTest, EachLevelReachesTheSinkUnchanged) {
  Info("started");
  Warning("could not persist: disk full");
  Error("error: no port");
  EXPECT_EQ(lines_, (std::vector<std::pair<Level, std::string>>{
                        {Level::kInfo, "started"},
                        {Level::kWarning, "could not persist: disk full"},
                        {Level::kError, "error: no port"}}));
}

// With a 10 s interval, t0 writes and sets the next time to t0+10s; 1s and 9s are dropped; 10s is
// not before the next time, so it writes with a count of 2; 11s is dropped; 20s writes with a
// count of 1.
TEST_F(LogTest, ALimitedLineCountsWhatItLeftOut) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::now();
  Limited limited(Level::kWarning, 10s);
  limited.Write("refused", t0);
  limited.Write("refused", t0 + 1s);
  limited.Write("refused", t0 + 9s);
  limited.Write("refused again", t0 + 10s);
  limited.Write("refused again", t0 + 11s);
  limited.Write("refused once more", t0 + 20s);
  EXPECT_EQ(lines_, (std::vector<std::pair<Level, std::string>>{
                        {Level::kWarning, "refused"},
                        {Level::kWarning, "refused again (2 more like it not logged)"},
                        {Level::kWarning, "refused once more (1 more like it not logged)"}}));
}

}  // namespace
}  // namespace base::log
