// The program's diagnostic log: one process-wide sink that receives each line with its
// level. The default sink writes the line, unchanged, to standard error; tests replace it
// to read what was logged. Lines never carry a secret: callers log what failed, not with what.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace base::log {

enum class Level { kInfo, kWarning, kError };

using Sink = std::function<void(Level level, std::string_view line)>;

void Info(std::string_view line);
void Warning(std::string_view line);
void Error(std::string_view line);

// Replaces the sink; an empty sink restores standard error. Returns the sink it replaced.
Sink SetSink(Sink sink);

// A line that a peer can cause at will: at most one is written per interval, and the next
// one written says how many were left out since.
class Limited {
 public:
  Limited(Level level, std::chrono::steady_clock::duration interval)
      : level_(level), interval_(interval) {}
  // now is given by tests; the clock's reading otherwise.
  void Write(std::string_view line,
             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  const Level level_;
  const std::chrono::steady_clock::duration interval_;
  std::mutex mu_;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::time_point::min();
  unsigned suppressed_ = 0;
};

}  // namespace base::log
