#include "vpn/openconnect.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <climits>
#include <cstdlib>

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
    if (rootOwnedChain(resolved) && runs(resolved)) return std::string(resolved);
  }
  return base::Fail(kNotFound);
}

base::Result<std::string> FindOpenconnect() { return findOpenconnectIn(candidates()); }

}  // namespace vpn
