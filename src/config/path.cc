/*
 * Builds the configuration file's path from $XDG_CONFIG_HOME and the home folder; FilePath works
 * it out once per process.
 */
#include "config/path.h"

#include <cstdlib>

#include "base/file.h"
#include "config/config.h"

namespace config {

std::string filePathFor(std::string_view xdgConfigHome, std::string_view home) {
  constexpr std::string_view kRelative = "nuvro/client.json";
  std::string dir;
  if (xdgConfigHome.starts_with('/')) {
    dir = xdgConfigHome;
  } else if (!home.empty()) {
    // The slash check keeps a home of "/" from becoming "//.config".
    dir = std::string(home) + (home.ends_with('/') ? "" : "/") + ".config";
  }
  if (dir.empty()) return std::string(kRelative);
  if (!dir.ends_with('/')) dir += '/';
  return dir + std::string(kRelative);
}

const std::string& FilePath() {
  // The environment is read on the first call only; later changes to it are not seen.
  static const std::string path = [] {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    return filePathFor(xdg != nullptr ? xdg : "", base::HomeDir());
  }();
  return path;
}

}  // namespace config
