/*
 * Puts the fixed askpass script into the user's data folder and returns its path. The file is
 * rewritten only when its bytes differ from the script, and its mode is set to 0700 on every call.
 */
#include "vpn/askpass.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/file.h"

namespace vpn {
namespace {

// The dialog text is a constant: nothing that reaches the script is ever interpreted.
constexpr const char* kScript =
    "#!/bin/sh\n"
    "text=\"Nuvro Client needs your computer's password to open the VPN network interface.\"\n"
    "if command -v zenity >/dev/null 2>&1; then\n"
    "  exec zenity --entry --hide-text --title=\"Nuvro Client\" --text=\"$text\"\n"
    "fi\n"
    "if command -v kdialog >/dev/null 2>&1; then\n"
    "  exec kdialog --title \"Nuvro Client\" --password \"$text\"\n"
    "fi\n"
    "for helper in ssh-askpass ksshaskpass /usr/lib/ssh/x11-ssh-askpass "
    "/usr/lib/openssh/gnome-ssh-askpass; do\n"
    "  if command -v \"$helper\" >/dev/null 2>&1; then\n"
    "    exec \"$helper\" \"$text\"\n"
    "  fi\n"
    "done\n"
    "echo \"nuvro-client: no password dialog found (install zenity, kdialog or ssh-askpass)\" >&2\n"
    "exit 1\n";

// XDG_DATA_HOME is used only when it is an absolute path; otherwise the folder falls back to
// $HOME/.local/share. An empty home folder is an error.
base::Result<std::string> dataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  std::string home = base::HomeDir();
  if (home.empty()) return base::Fail("$HOME is not defined");
  return home + "/.local/share";
}

// This runs even when the content already matched, because an existing script may carry another
// mode, such as 0755.
base::Error setMode(const std::string& path) {
  return chmod(path.c_str(), 0700) == 0 ? base::Error() : base::SystemError("chmod " + path, errno);
}

}  // namespace

const std::string& askpassScript() {
  // Built once, on first use, and returned by reference on every later call.
  static const std::string kText = kScript;
  return kText;
}

base::Result<std::string> askpassPath() {
  auto data = dataHome();
  if (!data) return base::Fail(data.error());
  const std::string dir = *data + "/nuvro-client";
  if (base::Error e = base::MakeDirs(dir, 0700)) return base::Fail(e);
  std::string path = dir + "/askpass.sh";
  auto current = base::ReadFile(path);
  // A file that cannot be read, for example because it does not exist yet, counts as different.
  // When the content matches, the existing file is kept untouched.
  if (!current || *current != askpassScript()) {
    if (base::Error e = base::WriteFileAtomic(path, askpassScript(), 0700)) return base::Fail(e);
  }
  if (base::Error e = setMode(path)) return base::Fail(e);
  return path;
}

}  // namespace vpn
