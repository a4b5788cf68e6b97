/*
 * Test helpers that rely on root: finding a folder whose whole path root owns and only root may
 * write, writing and reading files, moving the calling thread into a fresh network namespace and
 * back, and running a function as nobody in a forked child that returns its text through a pipe.
 */
#include "vpn/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "base/file.h"

namespace vpn::testing {

namespace {

bool rootOnlyChain(std::string dir) {
  for (;; dir = base::DirName(dir)) {
    struct stat st;
    // Walks up to "/" and refuses at the first folder that cannot be stat'ed, is not owned by uid
    // 0, or has a group or other write bit (mode & 022).
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0) return false;
    if (dir == "/") return true;
  }
}

}  // namespace

std::string RootOnlyDir() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::vector<std::string> choices = {"/root", "/run"};
  // The test binary's folder is tried first. readlink does not terminate the text, so its length n
  // builds the string.
  if (n > 0) choices.insert(choices.begin(), base::DirName(std::string(self, static_cast<size_t>(n))));
  for (const std::string& dir : choices) {
    if (rootOnlyChain(dir)) return dir;
  }
  throw std::runtime_error("no folder that root alone may write");
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  // chmod after writing applies the exact mode, which open's mode misses when the file already
  // existed or the umask clears bits.
  if (fd < 0 || base::WriteAll(fd, text) || close(fd) != 0 || chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("writing " + path);
  }
}

std::string ReadFileOrEmpty(const std::string& path) {
  auto text = base::ReadFile(path);
  return text ? *text : std::string();
}

PrivateNetns::PrivateNetns() {
  home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  ok_ = home_ >= 0 && unshare(CLONE_NEWNET) == 0;
}

PrivateNetns::~PrivateNetns() {
  if (home_ < 0) return;
  if (ok_ && setns(home_, CLONE_NEWNET) != 0) std::abort();  // the test would go on elsewhere
  close(home_);
}

std::string RunAsNobody(const std::function<std::string()>& fn) {
  const passwd* pw = getpwnam("nobody");
  if (pw == nullptr) throw std::runtime_error("no user nobody");
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    // Groups, then the group id, then the user id: after setuid the child could no longer change
    // the others. Exit 3 marks a failed switch.
    if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) _exit(3);
    std::string out = fn();
    _exit(base::WriteAll(p[1], out) ? 4 : 0);
  }
  close(p[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child as nobody failed");
  return out;
}

}  // namespace vpn::testing
