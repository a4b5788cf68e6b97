// Media types in normal form: the form is empty or a "type/subtype" that parses again and
// is its own normal form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/media_type.h"
#include "share/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string type = share::MediaType(in);
  if (type.empty()) return 0;
  auto parsed = base::ParseMediaType(type);
  if (!parsed || parsed->type.find('/') == std::string::npos) std::abort();
  if (share::MediaType(type) != type) std::abort();
  return 0;
}
