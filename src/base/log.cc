/*
 * Sends each log line with its level to one process-wide sink, or to standard error when none is
 * set, all under one mutex; Limited sits in front of it, dropping lines inside an interval and
 * counting them.
 */
#include "base/log.h"

#include <cstdio>
#include <utility>

namespace base::log {
namespace {

std::mutex sinkMu;  // also keeps lines from interleaving

Sink& sink() {
  static Sink s;
  return s;
}

void write(Level level, std::string_view line) {
  std::lock_guard lock(sinkMu);
  // An empty std::function tests false, so a sink cleared with SetSink({}) falls back to standard
  // error.
  if (sink()) return sink()(level, line);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

void Info(std::string_view line) { write(Level::kInfo, line); }
void Warning(std::string_view line) { write(Level::kWarning, line); }
void Error(std::string_view line) { write(Level::kError, line); }

Sink SetSink(Sink s) {
  std::lock_guard lock(sinkMu);
  return std::exchange(sink(), std::move(s));
}

void Limited::Write(std::string_view line, std::chrono::steady_clock::time_point now) {
  unsigned left = 0;
  {
    std::lock_guard lock(mu_);
    // Only the time and the counter change under mu_; the line itself is written after the lock is
    // released.
    if (now < next_) {
      ++suppressed_;
      return;
    }
    next_ = now + interval_;
    left = std::exchange(suppressed_, 0);
  }
  if (left == 0) return write(level_, line);
  std::string text(line);
  text += " (" + std::to_string(left) + " more like it not logged)";
  write(level_, text);
}

}  // namespace base::log
