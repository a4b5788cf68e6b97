/*
 * Parses and formats the RFC 3339 times of records. ParseTimestamp checks the fixed-width date and
 * time, an optional fraction and a Z or ±hh:mm zone. It stores the instant in UTC, with the offset
 * kept apart. FormatTimestamp adds the offset back to print the same local time. digits reads the
 * fixed-width fields within bounds.
 */
#include "share/timestamp.h"

#include <cstdio>

namespace share {
namespace {

using namespace std::chrono;

// The decimal number of the n digits at text[at], or -1 when they are not all digits.
int digits(std::string_view text, size_t at, size_t n) {
  if (at + n > text.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<Timestamp> ParseTimestamp(std::string_view text) {
  // 2006-01-02T15:04:05
  int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return std::nullopt;
  // Indexing up to 16 stays in range: digits(text, 17, 2) succeeding means text has at least 19
  // characters.
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;

  size_t at = 19;
  int64_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    size_t first = ++at;
    // The first fraction digit is worth 10^8 ns, so ".5" gives 500000000. After nine digits scale
    // reaches 0, and further digits add nothing.
    int64_t scale = 100000000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      nanos += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }

  Timestamp t;
  std::string_view zone = text.substr(at);
  if (zone != "Z") {
    int oh = digits(zone, 1, 2), om = digits(zone, 4, 2);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || oh < 0 ||
        om < 0 || oh > 23 || om > 59)
      return std::nullopt;
    t.offset = hours{oh} + minutes{om};
    if (zone[0] == '-') t.offset = -t.offset;
  }
  // Stored in UTC: 12:00:00+02:00 has an offset of 7200 s and is kept as 10:00:00.
  t.seconds = sys_days{date} + hours{h} + minutes{mi} + seconds{s} - t.offset;
  t.nanos = nanoseconds{nanos};
  return t;
}

std::string FormatTimestamp(const Timestamp& t) {
  auto local = t.seconds + t.offset;
  auto day = floor<days>(local);
  year_month_day date{day};
  hh_mm_ss<seconds> clock{local - day};
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(date.year()),
                        unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                        int(clock.minutes().count()), int(clock.seconds().count()));
  std::string out(buf, n);
  if (auto ns = t.nanos.count(); ns != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(ns));
    std::string fraction = buf;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  if (t.offset == seconds{0}) return out + "Z";
  auto off = abs(t.offset);
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset < seconds{0} ? '-' : '+',
                int(duration_cast<hours>(off).count()), int((duration_cast<minutes>(off) % 60).count()));
  return out + buf;
}

}  // namespace share
