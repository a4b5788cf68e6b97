// The administrator's allow-list file: a refusal names the entry it refuses; every entry it
// yields is a valid server that the list allows, whose canonical form is stable, and the
// entries written one per line read back as the same list.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vpn/allowlist.h"
#include "vpn/validate.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto list = vpn::ParseServerList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!list) {
    check(list.error().Text().starts_with("\""));
    return 0;
  }
  std::string lines;
  for (const std::string& entry : *list) {
    check(!vpn::ValidateServer(entry));
    check(vpn::ServerAllowed(entry, *list));
    std::string canonical = vpn::canonicalServer(entry);
    check(vpn::canonicalServer(canonical) == canonical);
    lines += entry + "\n";
  }
  auto again = vpn::ParseServerList(lines);
  check(again && *again == *list);
  return 0;
}
