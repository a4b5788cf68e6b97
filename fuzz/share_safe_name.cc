// Shared file names: whatever comes in, the name is valid UTF-8, one path element, free of
// the characters desktop systems refuse, at most 200 characters (one more for the "_" before
// a device name), never empty, and, within 200 characters, cleaning it again changes
// nothing (the "_" put before a device name cut at 200 characters takes it to 201).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "share/names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string name = share::SafeName(in);
  if (name.empty() || !base::ValidUTF8(name)) std::abort();
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); i += base::DecodeRune(name, i)->size) {
    uint32_t c = base::DecodeRune(name, i)->value;
    if (c < 0x20 || c == 0x7f || (c < 0x80 && std::string_view("/\\<>:\"|?*").find(char(c)) !=
                                                  std::string_view::npos))
      std::abort();
    ++chars;
  }
  if (chars > 201 || name.front() == ' ' || name.back() == ' ' || name.back() == '.') std::abort();
  if (chars <= 200 && share::SafeName(name) != name) std::abort();
  return 0;
}
