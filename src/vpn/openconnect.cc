#include "vpn/openconnect.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "base/deadline_run.h"
#include "base/file.h"

namespace vpn {
namespace {

const base::Error kNotFound(
    "openconnect not found — reinstall Nuvro Client, or install it with apt (sudo apt install "
    "openconnect)");

bool rootOnly(const std::string& path, bool wantDir) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (wantDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
  return st.st_uid == 0 && (st.st_mode & 022) == 0;
}

// path has no links left in it (it comes from realpath).
bool rootOwnedChain(const std::string& path) {
  if (!rootOnly(path, false)) return false;
  for (std::string dir = base::DirName(path);; dir = base::DirName(dir)) {
    if (!rootOnly(dir, true)) return false;
    if (dir == "/") return true;
  }
}

// A file as stat sees it: replacing, rewriting or re-permitting it changes one of these.
struct FileIdentity {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime;
  timespec ctime;

  bool operator==(const FileIdentity& o) const {
    auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return dev == o.dev && ino == o.ino && size == o.size && same(mtime, o.mtime) &&
           same(ctime, o.ctime);
  }
};

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// runs, asked once per unchanged file: starting openconnect only to hear its version costs
// a tenth of a second or more, and Connect would pay it every time.
bool runsUnchanged(const std::string& path) {
  static std::mutex mu;
  static std::map<std::string, FileIdentity> answered;
  const std::optional<FileIdentity> now = identityOf(path);
  if (!now) return false;
  {
    std::lock_guard lock(mu);
    auto it = answered.find(path);
    if (it != answered.end() && it->second == *now) return true;
  }
  if (!runs(path)) return false;
  std::lock_guard lock(mu);
  answered.insert_or_assign(path, *now);
  return true;
}

}  // namespace

const std::vector<std::string>& candidates() {
  static const std::vector<std::string> kCandidates = {
      "/usr/sbin/openconnect", "/usr/local/sbin/openconnect", "/usr/local/bin/openconnect"};
  return kCandidates;
}

bool runs(const std::string& path) {
  auto r = base::RunWithDeadline(path, {path, "--version"}, std::chrono::seconds(5));
  return r && !r->timedOut && WIFEXITED(r->waitStatus) && WEXITSTATUS(r->waitStatus) == 0;
}

base::Result<std::string> findOpenconnectIn(const std::vector<std::string>& paths) {
  for (const std::string& candidate : paths) {
    char resolved[PATH_MAX];
    if (realpath(candidate.c_str(), resolved) == nullptr) continue;
    if (rootOwnedChain(resolved) && runsUnchanged(resolved)) return std::string(resolved);
  }
  return base::Fail(kNotFound);
}

base::Result<std::string> FindOpenconnect() { return findOpenconnectIn(candidates()); }

}  // namespace vpn
