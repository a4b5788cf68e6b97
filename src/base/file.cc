/*
 * Wraps POSIX file calls with Go-style error texts, turning ENOENT into the kNotExist sentinel so
 * that callers can test for it with Is. MakeDirs creates the parents first by recursion.
 * WriteFileAtomic writes a randomly named temporary file beside the target, syncs it, renames it
 * over the target and then syncs the folder. IsAtomicWriteTemporary recognizes exactly those
 * temporary names, using the same infix and byte count.
 */
#include "base/file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/random.h"
#include "base/strings.h"

namespace base {

// Worded as the system words ENOENT, so wrapped texts read the same either way.
const Error kNotExist("no such file or directory");

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";
// HexLower turns these 6 bytes into 12 characters, the length that IsAtomicWriteTemporary checks.
constexpr size_t kTemporaryRandomBytes = 6;

Error PathError(std::string_view op, const std::string& path, int err) {
  std::string what = std::string(op) + " " + path;
  // The text matches the system wording either way, but only the ENOENT form carries kNotExist for
  // Is.
  return err == ENOENT ? Error::Wrap(what, kNotExist) : SystemError(what, err);
}

// 0, or the errno of the write that failed.
int WriteFully(int fd, std::string_view data) {
  while (!data.empty()) {
    // A write may take fewer bytes than asked for, so the loop drops the written prefix and
    // retries with the rest.
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which could change it.
      int err = errno;
      close(fd);
      return Fail(PathError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

Error MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  struct stat st;
  // An existing directory counts as success; an existing file of any other kind is reported as
  // ENOTDIR.
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return SystemError("mkdir " + path, ENOTDIR);
  }
  std::string parent = DirName(path);
  // Recursion stops at "." or "/". For "a/b/c" it climbs to "a", whose parent is ".", then creates
  // a, a/b and a/b/c in that order.
  if (parent != path && parent != "." && parent != "/") {
    if (Error e = MakeDirs(parent, mode)) return e;
  }
  // EEXIST is accepted so that a folder created by someone else in the meantime is not a failure.
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return SystemError("mkdir " + path, errno);
  return {};
}

Error WriteAll(int fd, std::string_view data) {
  int err = WriteFully(fd, data);
  return err == 0 ? Error() : SystemError("write", err);
}

Error WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  auto suffix = RandomBytes(kTemporaryRandomBytes);
  if (!suffix) return suffix.error();
  std::string tmp = path + std::string(kTemporaryInfix) + HexLower(*suffix);
  // O_EXCL makes a clash with an existing file of the same name fail instead of writing into it.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return PathError("open", tmp, errno);
  // Named after the file being saved: the temporary one is gone by the time anyone reads it.
  int writeErr = WriteFully(fd, data);
  Error err = writeErr == 0 ? Error() : PathError("write", path, writeErr);
  // Each later step runs only if every earlier one succeeded. Close always runs, but its error is
  // kept only when nothing failed before it.
  if (!err && fsync(fd) != 0) err = SystemError("sync " + tmp, errno);
  if (close(fd) != 0 && !err) err = SystemError("close " + tmp, errno);
  if (!err && rename(tmp.c_str(), path.c_str()) != 0) err = SystemError("rename " + path, errno);
  if (err) {
    // The target path is touched only by the rename, so on any failure the old file remains and
    // only the temporary is removed.
    unlink(tmp.c_str());
    return err;
  }
  // The rename is durable only once the folder itself is on disk.
  int dir = open(DirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors from opening or syncing the folder are ignored, because the new content is already in
  // place.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

bool IsAtomicWriteTemporary(std::string_view target, std::string_view name) {
  if (!name.starts_with(target)) return false;
  name.remove_prefix(target.size());
  if (!name.starts_with(kTemporaryInfix)) return false;
  name.remove_prefix(kTemporaryInfix.size());
  // For target "f", "f.tmp-0a1b2c3d4e5f" matches; eleven digits or an uppercase digit does not.
  return name.size() == 2 * kTemporaryRandomBytes &&
         name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  // "f" gives ".", "/f" gives "/", and "a/b/" gives "a/b", since only the last slash is looked at.
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string HomeDir() {
  // An empty HOME is treated as unset, and the lookup falls through to the password database.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return {};
}

}  // namespace base
