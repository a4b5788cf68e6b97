/*
 * Reads the real system for the manager's poll. It takes an interface's IPv4 address from
 * getifaddrs, its byte counters from the statistics files under /sys/class/net, and a round trip
 * by running ping once under a deadline. pingTarget strips a port from the server string before
 * pinging, and parsePingTime extracts the millisecond figure. A round trip of 0 means the
 * measurement failed.
 */
#include "vpn/probe.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/wait.h>

#include <charconv>

#include "base/deadline_run.h"
#include "base/file.h"
#include "base/look_path.h"
#include "base/strings.h"

namespace vpn {
namespace {

// The trimmed text must consist entirely of decimal digits that fit in 64 bits: "1234\n" gives
// 1234, while "", "12ab" or an overflowing value gives nullopt.
std::optional<uint64_t> readCounter(const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text) return std::nullopt;
  std::string_view digits = base::TrimSpace(*text);
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return v;
}

class SystemProbe : public Probe {
 public:
  // Returns the first IPv4 address on the named interface, or "" when getifaddrs fails or the
  // interface has none. IPv6 entries are skipped.
  std::string ifaceIP(const std::string& iface) override {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return {};
    std::string ip;
    for (ifaddrs* a = all; a != nullptr && ip.empty(); a = a->ifa_next) {
      // Entries without an address have a null ifa_addr and are skipped before the family check.
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || iface != a->ifa_name) {
        continue;
      }
      char text[INET_ADDRSTRLEN];
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) ip = text;
    }
    freeifaddrs(all);
    return ip;
  }

  // Both counters must be readable. The steady_clock time keeps rates unaffected by changes to the
  // wall clock.
  std::optional<Counters> readCounters(const std::string& iface) override {
    const std::string dir = "/sys/class/net/" + iface + "/statistics/";
    std::optional<uint64_t> rx = readCounter(dir + "rx_bytes");
    std::optional<uint64_t> tx = readCounter(dir + "tx_bytes");
    if (!rx || !tx) return std::nullopt;
    return Counters{*rx, *tx, std::chrono::steady_clock::now()};
  }

  double pingHost(const std::string& server) override {
    std::string host = pingTarget(server);
    if (host.empty()) return 0;
    auto ping = base::LookPath("ping");
    if (!ping) return 0;
    // -n skips name lookups of the reply, -c 1 sends one packet and -W 1 waits one second for it;
    // the 2-second deadline bounds the whole run.
    auto r = base::RunWithDeadline(*ping, {"ping", "-n", "-c", "1", "-W", "1", host},
                                   std::chrono::seconds(2));
    if (!r || r->timedOut || !WIFEXITED(r->waitStatus) || WEXITSTATUS(r->waitStatus) != 0) return 0;
    return parsePingTime(r->output);
  }
};

}  // namespace

std::shared_ptr<Probe> systemProbe() { return std::make_shared<SystemProbe>(); }

// "vpn.example.org:8443" becomes "vpn.example.org". A ']' after the last colon, as in "[::1]",
// means there is no port, so the text is kept whole; so is text whose only colon is at the start.
std::string pingTarget(std::string_view server) {
  server = base::TrimSpace(server);
  size_t colon = server.rfind(':');
  if (colon != std::string_view::npos && colon > 0 &&
      server.find(']', colon) == std::string_view::npos) {
    return std::string(server.substr(0, colon));
  }
  return std::string(server);
}

// Takes the text after the first "time=" up to a space or tab: "time=12.3 ms" gives 12.3. No match
// or text that is not a number gives 0.
double parsePingTime(std::string_view output) {
  size_t at = output.find("time=");
  if (at == std::string_view::npos) return 0;
  std::string_view rest = output.substr(at + 5);
  std::string_view number = base::TrimSpace(rest.substr(0, rest.find_first_of(" \t")));
  double ms = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), ms);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return 0;
  return ms;
}

}  // namespace vpn
