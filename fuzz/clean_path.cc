// Cleaning a request path: the result is rooted, holds no empty, "." or ".." element, keeps
// a trailing slash exactly when the path had one, and cleaning it again changes nothing;
// a path is known to be clean exactly when cleaning leaves it as it is.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpd/mux.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  std::string clean = httpd::CleanPath(path);
  check(clean.starts_with('/'));
  for (const char* bad : {"//", "/./", "/../"}) check(clean.find(bad) == std::string::npos);
  check(!clean.ends_with("/.") && !clean.ends_with("/.."));
  check(clean == "/" || clean.ends_with('/') == path.ends_with('/'));
  check(httpd::CleanPath(clean) == clean);
  check(httpd::IsCleanPath(path) == (clean == path));
  return 0;
}
