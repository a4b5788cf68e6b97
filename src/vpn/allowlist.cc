/*
 * Decides whether a VPN server is on an administrator's list. checkAllowedIn reads the list with
 * readAllowlist. The list is accepted only as a regular file owned by root and writable by root
 * alone, in a folder with the same rule. It is parsed by ParseServerList, and servers are compared
 * in canonicalServer's host:port form. A missing file allows every server, while an empty one
 * allows none. A file that cannot be checked, read or parsed gives an error.
 */
#include "vpn/allowlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/atoi.h"
#include "base/file.h"
#include "base/quote.h"
#include "base/strings.h"
#include "vpn/validate.h"

namespace vpn {

const base::Error kPermissionDenied(base::ErrnoText(EACCES));

namespace {

constexpr std::string_view kCode = "serverNotAllowed: ";

base::Error pathError(std::string_view op, const std::string& path, int err) {
  std::string what = std::string(op) + " " + path;
  // EACCES is wrapped around the shared kPermissionDenied instead of given as a plain system
  // error.
  return err == EACCES ? base::Error::Wrap(what, kPermissionDenied) : base::SystemError(what, err);
}

// Owned by root and writable by root alone.
bool rootOnly(const struct stat& st) { return st.st_uid == 0 && (st.st_mode & 022) == 0; }

bool rootOwnedFile(const struct stat& st) { return S_ISREG(st.st_mode) && rootOnly(st); }

// Closes its descriptor when it goes out of scope; copying is deleted so that the descriptor is
// closed once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

base::Result<std::string> readAll(int fd, const std::string& path) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    // A read cut short by a signal is retried; a read of 0 bytes is end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(pathError("read", path, errno));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

base::Result<std::vector<std::string>> ParseServerList(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    line = line.substr(0, line.find('#'));
    for (;;) {
      // Tabs, spaces, commas, semicolons and CR separate entries, and '#' starts a comment to the
      // end of the line, so "a.example:443, b.example # old" gives two entries.
      size_t start = line.find_first_not_of("\t ,;\r");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      size_t end = line.find_first_of("\t ,;\r");
      std::string_view piece = line.substr(0, end);
      if (base::Error e = ValidateServer(piece)) {
        return base::Fail(base::Error::Wrap(base::Quote(piece), e));
      }
      out.emplace_back(piece);
      line.remove_prefix(piece.size());
    }
    if (eol == std::string_view::npos) return out;
    text.remove_prefix(eol + 1);
  }
}

std::string canonicalServer(std::string_view server) {
  std::string_view host = server;
  std::string_view port;
  if (server.starts_with('[')) {
    size_t close = server.find(']');
    if (close != std::string_view::npos) {
      // A bracketed IPv6 host keeps its brackets: "[::1]:8443" splits into "[::1]" and 8443.
      host = server.substr(0, close + 1);
      port = server.substr(close + 1);
      if (port.starts_with(':')) port.remove_prefix(1);
    }
  } else if (size_t colon = server.rfind(':'); colon != std::string_view::npos) {
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  std::optional<int64_t> n = base::Atoi(port);
  // A missing, non-numeric or non-positive port means 443, so "VPN.Example.com." and
  // "vpn.example.com:443" both become vpn.example.com:443.
  if (!n || *n < 1) n = 443;
  if (host.ends_with('.')) host.remove_suffix(1);
  return base::ToLower(host) + ":" + std::to_string(*n);
}

bool ServerAllowed(std::string_view server, const std::vector<std::string>& list) {
  const std::string want = canonicalServer(server);
  for (const std::string& entry : list) {
    if (canonicalServer(entry) == want) return true;
  }
  return false;
}

base::Result<std::optional<std::vector<std::string>>> readAllowlist(const std::string& path) {
  const std::string code = std::string(kCode) + path;
  const base::Error notRootOnly(code + " must be a file owned by root and writable by root alone");

  char resolved[PATH_MAX];
  // realpath follows every link first, so the checks below apply to the file the path finally
  // names.
  if (realpath(path.c_str(), resolved) == nullptr) {
    if (errno == ENOENT) return std::nullopt;
    return base::Fail(base::Error::Wrap(code + " cannot be resolved", pathError("lstat", path, errno)));
  }
  // Open the folder, check it, then open the file inside that very folder without following
  // a link, so what is checked is what is read.
  const std::string dir = base::DirName(resolved);
  // "/etc/vpn/allow" gives dir "/etc/vpn" and name "allow"; under "/" only the leading slash is
  // skipped.
  const std::string name = std::string(resolved).substr(dir == "/" ? 1 : dir.size() + 1);
  Fd dirFd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (dirFd.get() < 0 || fstat(dirFd.get(), &st) != 0 || !rootOnly(st)) {
    return base::Fail(notRootOnly);
  }
  Fd file(openat(dirFd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) {
    int err = errno;
    // When the open fails, the entry's own stat picks the message. Anything but a root-only
    // regular file, a link included, reports notRootOnly; otherwise the open error is reported.
    if (fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !rootOwnedFile(st)) {
      return base::Fail(notRootOnly);
    }
    return base::Fail(base::Error::Wrap(code + " cannot be read", pathError("open", path, err)));
  }
  // The open descriptor is checked, so the owner and mode tested belong to the bytes that are
  // read.
  if (fstat(file.get(), &st) != 0 || !rootOwnedFile(st)) return base::Fail(notRootOnly);
  auto text = readAll(file.get(), path);
  if (!text) return base::Fail(base::Error::Wrap(code + " cannot be read", text.error()));
  auto list = ParseServerList(*text);
  if (!list) return base::Fail(base::Error::Wrap(code + " is not valid", list.error()));
  return std::optional(std::move(*list));
}

base::Error checkAllowedIn(const std::string& path, std::string_view server) {
  auto list = readAllowlist(path);
  if (!list) return list.error();
  if (!*list || ServerAllowed(server, **list)) return {};
  return notAllowed(server);
}

// The message starts with kCode, which is what IsNotAllowed looks for.
base::Error notAllowed(std::string_view server) {
  return base::Error(std::string(kCode) + std::string(server) +
                     " is not among the VPN servers this computer's administrator allows");
}

bool IsNotAllowed(const base::Error& e) { return e.Text().starts_with(kCode); }

}  // namespace vpn
