/*
 * Runs runOcSupervisor in a forked child against a shell script installed as openconnect in a
 * root-owned folder. It then checks what the script recorded (arguments, environment, standard
 * input, trapped signals), along with the runner's exit status and standard error. StandIn writes
 * and reads that folder; Runner owns the forked supervisor, the pipe that is its input, and its
 * error file. The tests cover a normal start, input ending, stop signals, the kill after the grace
 * period, an openconnect ended by a signal, and each refusal.
 */
#include "vpn/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/file.h"
#include "vpn/test_support.h"

namespace vpn {
namespace {

using testing::ReadFileOrEmpty;
using testing::TempDir;
using testing::WriteFile;

// A stand-in openconnect in a folder that root owns from top to bottom. It records its
// arguments, its environment and its standard input, then does what behaviour says.
class StandIn {
 public:
  explicit StandIn(const std::string& behaviour) : dir_(testing::RootOnlyDir()) {
    // The script answers --version with success before recording anything, so a version check
    // leaves no args file. cat then reads standard input to its end, which comes right after the
    // password line because the runner gives openconnect a memory file.
    WriteFile(dir_ / "openconnect",
              "#!/bin/sh\n"
              "if [ \"$1\" = --version ]; then exit 0; fi\n"
              "D=" + dir_.path() + "\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > $D/args\n"
              "tr '\\0' '\\n' < /proc/$$/environ > $D/env\n"
              "cat > $D/stdin\n" +
                  behaviour + "\n",
              0755);
  }
  std::string program() const { return dir_ / "openconnect"; }
  // The allow-list path is a file that exists only when a test writes it, and the only openconnect
  // candidate is this script.
  RunnerSetup setup() const { return {dir_ / "no-allowlist", {program()}}; }
  std::string file(const std::string& name) const { return ReadFileOrEmpty(dir_ / name); }
  // True once the script has got past its --version check and recorded its arguments.
  bool ran() const { return access((dir_ / "args").c_str(), F_OK) == 0; }
  const TempDir& dir() const { return dir_; }

  // Waits until the script has recorded everything and set up its signal handling.
  void waitReady() const {
    // Up to 1000 tries 10 ms apart, about 10 seconds.
    for (int i = 0; i < 1000 && access((dir_ / "ready").c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(access((dir_ / "ready").c_str(), F_OK), 0) << "the stand-in never got ready";
  }

 private:
  TempDir dir_;
};

// ready is written only after the trap is set, so a signal sent after waitReady is caught. Waiting
// on a background sleep lets the trap run at once rather than after the sleep.
constexpr const char* kInterruptible =
    "trap 'echo INT >> $D/signals; exit 0' INT\n"
    "echo > $D/ready\n"
    "while :; do sleep 1 & wait $!; done";
// Records SIGINT but keeps looping, so only SIGKILL ends it.
constexpr const char* kStubborn =
    "trap 'echo INT >> $D/signals' INT\n"
    "echo > $D/ready\n"
    "while :; do sleep 1 & wait $!; done";

// The runner in a child process of its own, as under sudo, with a pipe for its input.
class Runner {
 public:
  Runner(const std::vector<std::string>& args, const RunnerSetup& setup, const std::string& errPath) {
    // Ignored so that writing to a runner that has already exited fails with an error instead of
    // ending the test process.
    signal(SIGPIPE, SIG_IGN);
    int in[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      close(in[1]);
      dup2(in[0], STDIN_FILENO);
      dup2(err, STDERR_FILENO);
      // _exit leaves the forked copy without running the test framework's exit handlers or static
      // destructors.
      _exit(runOcSupervisor(args, setup));
    }
    close(in[0]);
    input_ = in[1];
  }
  ~Runner() {
    // Closing the input first makes a runner that is still supervising stop openconnect, so the
    // wait in finish ends.
    closeInput();
    if (pid_ > 0) finish();
  }
  // A runner that refused early may have closed its input already; that is no failure.
  void send(const std::string& text) { (void)base::WriteAll(input_, text); }
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  void sendSignal(int sig) { kill(pid_, sig); }
  int finish() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

const std::vector<std::string> kArgs = {"--server=vpn.example.org:8443", "--user=alice"};

TEST(Runner, StartsOpenconnectWithFixedArgumentsEnvironmentAndThePasswordLine) {
  StandIn oc("exit 3");
  Runner r({"--server=vpn.example.org:8443", "--user=CORP\\alice", "--servercert=pin-sha256:AAAA"},
           oc.setup(), oc.dir() / "err");
  // The input stays open, as the client keeps it for the whole connection.
  r.send("secret123456\nanything typed later\n");
  // The runner returns openconnect's exit status 3 while its own input is still open.
  EXPECT_EQ(r.finish(), 3);
  EXPECT_EQ(oc.file("args"),
            "--protocol=anyconnect\n--user=CORP\\alice\n--passwd-on-stdin\n--non-inter\n"
            "--interface=utun77\n--servercert=pin-sha256:AAAA\n--\nvpn.example.org:8443\n");
  EXPECT_EQ(oc.file("env"), "PATH=/usr/sbin:/usr/bin:/sbin:/bin\nLANG=C\n");
  // Only the first line reaches openconnect; the later text stays unread in the runner's pipe.
  EXPECT_EQ(oc.file("stdin"), "secret123456\n");
  EXPECT_EQ(oc.file("err"), "");
}

TEST(Runner, SingleDashFlagsAndNoPin) {
  StandIn oc("exit 0");
  Runner r({"-server", "vpn.example.org", "-user", "alice"}, oc.setup(), oc.dir() / "err");
  r.send("secret\n");
  EXPECT_EQ(r.finish(), 0);
  // Without a servercert, no --servercert argument is passed.
  EXPECT_EQ(oc.file("args"),
            "--protocol=anyconnect\n--user=alice\n--passwd-on-stdin\n--non-inter\n"
            "--interface=utun77\n--\nvpn.example.org\n");
  EXPECT_EQ(oc.file("stdin"), "secret\n");
}

TEST(Runner, ClosedInputInterruptsOpenconnect) {
  StandIn oc(kInterruptible);
  Runner r(kArgs, oc.setup(), oc.dir() / "err");
  r.send("secret\n");
  oc.waitReady();
  // Nothing is signalled while the input stays open.
  EXPECT_EQ(oc.file("signals"), "");
  r.closeInput();
  EXPECT_EQ(r.finish(), 0);
  EXPECT_EQ(oc.file("signals"), "INT\n");
}

TEST(Runner, StopSignalsCountAsTheEndOfInput) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    StandIn oc(kInterruptible);
    Runner r(kArgs, oc.setup(), oc.dir() / "err");
    r.send("secret\n");
    oc.waitReady();
    // The runner keeps the signal blocked and reads it from its signalfd, so it lives on to
    // forward SIGINT and report the script's exit 0.
    r.sendSignal(sig);
    EXPECT_EQ(r.finish(), 0) << "the runner outlived the signal and reported openconnect's end";
    EXPECT_EQ(oc.file("signals"), "INT\n");
  }
}

TEST(Runner, KillsOpenconnectSixSecondsAfterTheInterrupt) {
  StandIn oc(kStubborn);
  Runner r(kArgs, oc.setup(), oc.dir() / "err");
  r.send("secret\n");
  oc.waitReady();
  auto start = std::chrono::steady_clock::now();
  r.closeInput();
  // SIGKILL ended the script, hence 255, no sooner than 5900 ms after the input closed, measured
  // against the 6000 ms grace.
  EXPECT_EQ(r.finish(), 255);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5900));
  EXPECT_EQ(oc.file("signals"), "INT\n");
}

TEST(Runner, OpenconnectEndedByASignalGives255) {
  StandIn oc("kill -TERM $$");
  Runner r(kArgs, oc.setup(), oc.dir() / "err");
  r.send("secret\n");
  EXPECT_EQ(r.finish(), 255);
}

TEST(Runner, RefusalsAndTheirStatuses) {
  constexpr const char* kUsage =
      "nuvro-client __oc-run: usage: __oc-run --server=HOST[:PORT] --user=NAME [--servercert=PIN]\n";
  struct Case {
    std::vector<std::string> args;
    std::string allowlist;  // written as root's list when not empty
    bool findable;
    std::string input;
    std::string message;
    int status;
  } cases[] = {
      {{"--server=vpn.example.org", "--user=alice", "extra"}, "", true, "pw\n", kUsage, 2},
      {{"--server=vpn.example.org", "--user"}, "", true, "pw\n", kUsage, 2},
      {{"--server=vpn.example.org", "--bogus=1"}, "", true, "pw\n", kUsage, 2},
      {{"-h"}, "", true, "pw\n", kUsage, 2},
      {{"---server=x"}, "", true, "pw\n", kUsage, 2},
      {{"--server=-vpn.example.org", "--user=alice"}, "", true, "pw\n",
       "nuvro-client __oc-run: the server is not a valid host name\n", 2},
      {{"--", "--server=vpn.example.org"}, "", true, "pw\n", kUsage, 2},
      {{"--server=vpn.example.org", "--user= alice"}, "", true, "pw\n",
       "nuvro-client __oc-run: the username is not valid\n", 2},
      {{"--server=vpn.example.org", "--user=alice", "--servercert=SHA256:ABCD"}, "", true, "pw\n",
       "nuvro-client __oc-run: the certificate pin is not in a form openconnect accepts "
       "(pin-sha256:…, sha256:…, sha1:… or a hex SHA-1)\n",
       2},
      {{"--server=vpn.example.org", "--user=alice"}, "other.example.org\n", true, "pw\n",
       "nuvro-client __oc-run: serverNotAllowed: vpn.example.org is not among the VPN servers "
       "this computer's administrator allows\n",
       2},
      {{"--server=vpn.example.org", "--user=alice"}, "", false, "pw\n",
       "nuvro-client __oc-run: openconnect not found — reinstall Nuvro Client, or install it "
       "with apt (sudo apt install openconnect)\n",
       1},
      {{"--server=vpn.example.org", "--user=alice"}, "", true, "",
       "nuvro-client __oc-run: no password on stdin\n", 2},
  };
  // Each row gets a fresh script folder. Closing the input at once lets the empty-input row fail
  // on the password, and ran() shows openconnect was never started.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    StandIn oc("exit 0");
    RunnerSetup setup = oc.setup();
    if (!c.allowlist.empty()) WriteFile(setup.allowlist, c.allowlist, 0644);
    if (!c.findable) setup.openconnect = {oc.dir() / "missing"};
    Runner r(c.args, setup, oc.dir() / "err");
    r.send(c.input);
    r.closeInput();
    EXPECT_EQ(r.finish(), c.status);
    EXPECT_EQ(oc.file("err"), c.message);
    EXPECT_FALSE(oc.ran());
  }
}

TEST(Runner, AListedServerRuns) {
  StandIn oc("exit 0");
  RunnerSetup setup = oc.setup();
  // The list names the server in other letter case and it still passes, so the check ignores case
  // there.
  WriteFile(setup.allowlist, "VPN.example.org:8443\n", 0644);
  Runner r(kArgs, setup, oc.dir() / "err");
  r.send("pw\n");
  EXPECT_EQ(r.finish(), 0);
  EXPECT_TRUE(oc.ran());
}

}  // namespace
}  // namespace vpn
