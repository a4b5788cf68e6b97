#include "config/install_id.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <re2/re2.h>

#include "base/file.h"
#include "base/random.h"
#include "base/strings.h"
#include "config/config.h"

namespace config {
namespace {

// What a stored identity holds, trimmed; "" when it is missing or not a lower-case v4 UUID.
std::string readID(const std::string& path) {
  static const RE2 kPattern(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  auto text = base::ReadFile(path);
  if (!text) return "";
  std::string id(base::TrimSpace(*text));
  return RE2::PartialMatch(id, kPattern) ? id : "";
}

std::string newUUID() {
  auto b = base::RandomBytes(16);
  if (!b) return "";
  std::string& u = *b;
  u[6] = static_cast<char>((u[6] & 0x0f) | 0x40);
  u[8] = static_cast<char>((u[8] & 0x3f) | 0x80);
  std::string_view v = u;
  return base::HexLower(v.substr(0, 4)) + "-" + base::HexLower(v.substr(4, 2)) + "-" +
         base::HexLower(v.substr(6, 2)) + "-" + base::HexLower(v.substr(8, 2)) + "-" +
         base::HexLower(v.substr(10, 6));
}

// Writes content to a descriptor this call owns and closes, reporting either failure.
bool writeAndClose(int fd, std::string_view content) {
  bool written = !base::WriteAll(fd, content);
  bool closed = close(fd) == 0;
  return written && closed;
}

}  // namespace

std::string InstallIDIn(const std::string& dir) {
  std::string path = dir + "/install-id";
  if (std::string id = readID(path); !id.empty()) return id;
  std::string id = newUUID();
  if (id.empty()) return "";
  if (base::MakeDirs(dir, 0700)) return "";
  std::string line = id + "\n";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (writeAndClose(fd, line)) return id;
    unlink(path.c_str());
    return "";
  }
  if (errno != EEXIST) return "";
  // Another process made one first; keep it if it is sound.
  if (std::string theirs = readID(path); !theirs.empty()) return theirs;
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  return writeAndClose(fd, line) ? id : "";
}

std::string InstallID() { return InstallIDIn(base::DirName(FilePath())); }

}  // namespace config
