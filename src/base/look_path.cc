/*
 * Resolves a program name as Go's exec.LookPath does: a name with a slash is checked directly,
 * otherwise each colon-separated $PATH entry is tried in order and the first executable regular
 * file wins.
 */
#include "base/look_path.h"

#include <sys/stat.h>

#include <cstdlib>

namespace base {
namespace {

bool executable(const std::string& path) {
  struct stat st;
  // Any execute bit, owner's, group's or others', is enough.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

Result<std::string> LookPath(std::string_view name) {
  const std::string quoted = "exec: \"" + std::string(name) + "\": ";
  if (name.find('/') != std::string_view::npos) {
    if (executable(std::string(name))) return std::string(name);
    return Fail(quoted + "permission denied or not an executable file");
  }
  const char* env = std::getenv("PATH");
  std::string_view dirs = env != nullptr ? env : "";
  for (;;) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // An empty entry, as in "a::b" or a leading or trailing colon, means the working folder.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + std::string(name);
    if (!name.empty() && executable(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return Fail(quoted + "executable file not found in $PATH");
}

}  // namespace base
