// The time a set was received, as its record holds it: RFC 3339 with the fraction of a
// second as needed (up to nanoseconds) and the zone offset, or "Z" for UTC. The offset is
// kept, so that a record written again says the same time the same way.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace share {

struct Timestamp {
  // The instant, in whole seconds and nanoseconds past them (nanoseconds alone do not reach
  // back to year 1); a record without a time stands at 0001-01-01T00:00:00Z.
  std::chrono::sys_seconds seconds = std::chrono::sys_days{std::chrono::year{1} / 1 / 1};
  std::chrono::nanoseconds nanos{0};
  std::chrono::seconds offset{0};  // east of UTC

  // Whether this is a later instant than other, whatever the offsets.
  bool After(const Timestamp& other) const {
    return seconds != other.seconds ? seconds > other.seconds : nanos > other.nanos;
  }
  bool SameInstant(const Timestamp& other) const {
    return seconds == other.seconds && nanos == other.nanos;
  }
};

// Nothing when text is not such a time (a fraction past nine digits is cut, not refused).
std::optional<Timestamp> ParseTimestamp(std::string_view text);
std::string FormatTimestamp(const Timestamp& t);

}  // namespace share
