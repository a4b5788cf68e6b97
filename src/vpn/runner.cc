#include "vpn/runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "base/file.h"
#include "base/process.h"
#include "vpn/allowlist.h"
#include "vpn/openconnect.h"
#include "vpn/runner_args.h"
#include "vpn/validate.h"

namespace vpn {
namespace {

constexpr int kGraceMs = 6000;

int fail(const std::string& message, int status) {
  std::string line = "nuvro-client __oc-run: " + message + "\n";
  base::WriteAll(STDERR_FILENO, line);
  return status;
}

// The first line of standard input with its line feed, or everything up to the end of input
// when no line feed comes; nullopt when nothing could be read.
std::optional<std::string> readPasswordLine() {
  std::string line;
  char buf[4096];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    size_t eol = chunk.find('\n');
    line.append(chunk.substr(0, eol == std::string_view::npos ? chunk.size() : eol + 1));
    if (eol != std::string_view::npos) return line;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

// openconnect's standard input: the password line and then the end of input. A memory
// file needs no writer beside the child, however long the line is.
base::Result<int> passwordInput(const std::string& line) {
  int fd = memfd_create("password", MFD_CLOEXEC);
  if (fd < 0) return base::Fail(base::SystemError("memfd_create", errno));
  if (base::Error e = base::WriteAll(fd, line); e || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return base::Fail(e ? e : base::SystemError("lseek", errno));
  }
  return fd;
}

std::vector<std::string> openconnectArgs(const std::string& program, const RunnerArgs& a) {
  std::vector<std::string> argv = {program,
                                   "--protocol=anyconnect",
                                   "--user=" + a.user,
                                   "--passwd-on-stdin",
                                   "--non-inter",
                                   std::string("--interface=") + kInterface};
  if (!a.servercert.empty()) argv.push_back("--servercert=" + a.servercert);
  argv.push_back("--");
  argv.push_back(a.server);
  return argv;
}

// Waits for the end of standard input, a stop signal (read from sigfd) or the word that
// openconnect is gone (done); on the first two it interrupts openconnect and kills it when
// the grace period passes without done.
void watchInput(base::Child& openconnect, int sigfd, int done) {
  pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {sigfd, POLLIN, 0}, {done, POLLIN, 0}};
  char buf[4096];
  for (;;) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) return;
    if (fds[1].revents != 0) break;
    if (fds[0].revents != 0) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
    }
  }
  openconnect.Signal(SIGINT);
  pollfd wait{done, POLLIN, 0};
  while (poll(&wait, 1, kGraceMs) < 0 && errno == EINTR) {
  }
  if (wait.revents == 0) openconnect.Signal(SIGKILL);
}

int exitStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 255;
  return 0;
}

int supervise(const std::string& program, const RunnerArgs& a, const std::string& line) {
  auto input = passwordInput(line);
  if (!input) return fail("starting openconnect: " + input.error().Text(), 1);

  // Blocked before openconnect exists, so that a stop signal can never end the runner
  // and leave the tunnel behind; the watcher reads them from a descriptor instead.
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  int sigfd = signalfd(-1, &stops, SFD_CLOEXEC);
  int done = eventfd(0, EFD_CLOEXEC);
  if (sigfd < 0 || done < 0) {
    int err = errno;
    for (int fd : {*input, sigfd, done}) {
      if (fd >= 0) close(fd);
    }
    return fail("starting openconnect: " + base::ErrnoText(err), 1);
  }

  const std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C"};
  auto child = base::Spawn(program, openconnectArgs(program, a), &env, base::Stdio{*input, -1, -1});
  close(*input);
  int status = 0;
  if (!child) {
    status = fail("starting openconnect: " + child.error().Text(), 1);
  } else {
    std::thread watcher(watchInput, std::ref(**child), sigfd, done);
    status = exitStatus((*child)->Wait());
    uint64_t one = 1;
    (void)!write(done, &one, sizeof one);
    watcher.join();
  }
  close(sigfd);
  close(done);
  return status;
}

}  // namespace

int runOcSupervisor(const std::vector<std::string>& args, const RunnerSetup& setup) {
  std::optional<RunnerArgs> a = parseRunnerArgs(args);
  if (!a) return fail("usage: __oc-run --server=HOST[:PORT] --user=NAME [--servercert=PIN]", 2);
  if (base::Error e = Validate(Options{.Server = a->server, .Username = a->user,
                                       .ServerCert = a->servercert})) {
    return fail(e.Text(), 2);
  }
  if (base::Error e = checkAllowedIn(setup.allowlist, a->server)) return fail(e.Text(), 2);
  auto program = findOpenconnectIn(setup.openconnect);
  if (!program) return fail(program.error().Text(), 1);
  std::optional<std::string> line = readPasswordLine();
  if (!line) return fail("no password on stdin", 2);
  return supervise(*program, *a, *line);
}

int RunOcSupervisor(const std::vector<std::string>& args) {
  return runOcSupervisor(args, RunnerSetup{kAllowlistPath, candidates()});
}

}  // namespace vpn
