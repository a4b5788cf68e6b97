/*
 * Finds the autostart entry's path from XDG_CONFIG_HOME and the home folder through entryPathFor,
 * and reads or writes the file whose text entryText gives. Enabled needs the file to be readable
 * and not switched off. Set either writes an entry that names the fully resolved running
 * executable, creating its folders first, or removes the file.
 */
#include "autostart/autostart.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "autostart/entry.h"
#include "base/file.h"

namespace autostart {
namespace {

base::Result<std::string> entryPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An unset variable is passed as empty, which entryPathFor treats like a relative path, so the
  // home folder is used.
  return entryPathFor(xdg != nullptr ? xdg : "", base::HomeDir());
}

// The running program's file, with every symbolic link resolved.
base::Result<std::string> executablePath() {
  char link[PATH_MAX];
  // One byte of the buffer is kept free for the terminator written below.
  ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
  if (n <= 0) return base::Fail("cannot find executable path");
  link[n] = '\0';
  char resolved[PATH_MAX];
  if (realpath(link, resolved) == nullptr) {
    return base::Fail(base::SystemError(std::string("realpath ") + link, errno));
  }
  return std::string(resolved);
}

}  // namespace

bool Supported() { return entryPath().has_value(); }

bool Enabled() {
  auto path = entryPath();
  if (!path) return false;
  auto text = base::ReadFile(*path);
  return text && !switchedOff(*text);
}

base::Error Set(bool on) {
  auto path = entryPath();
  if (!path) return path.error();
  if (!on) {
    // A missing entry already counts as off, so ENOENT is not an error.
    if (unlink(path->c_str()) != 0 && errno != ENOENT)
      return base::SystemError("remove " + *path, errno);
    return {};
  }
  auto executable = executablePath();
  if (!executable) return executable.error();
  if (base::Error e = base::MakeDirs(base::DirName(*path), 0755)) return e;
  return base::WriteFileAtomic(*path, entryText(*executable), 0644);
}

}  // namespace autostart
