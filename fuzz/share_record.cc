// The share inbox's record reader: any bytes either fail to read or give a record that,
// written and read again, is written the same way.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "share/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto r = share::ParseRecord(in);
  if (!r) return 0;
  std::string once = share::EncodeRecord(*r);
  auto again = share::ParseRecord(once);
  if (!again || share::EncodeRecord(*again) != once) std::abort();
  return 0;
}
