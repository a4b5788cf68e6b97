/*
 * Exercises Manager through a shell-script runner written into a temporary folder and a FakeProbe
 * whose answers the test sets. setup() gives each Manager root rights, a fixed openconnect path
 * and that probe, so Connect starts the script directly. The script writes its arguments and the
 * first line of its input into files in the folder, and the tests read those files back. Because
 * the state changes on other threads, each test polls Snapshot through eventually() until it sees
 * the state it expects, then checks the credentials line, the refusals, how the pipe closes and
 * what the poll reports.
 */
#include "vpn/manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "vpn/test_support.h"

namespace vpn {
namespace {

using namespace std::chrono_literals;
using testing::ReadFileOrEmpty;
using testing::TempDir;
using testing::WriteFile;

// Answers the poll with whatever the test sets, and counts the pings.
class FakeProbe : public Probe {
 public:
  // Fails the test if the poll asks about any interface other than utun77, so the manager's tunnel
  // name is checked on every tick.
  std::string ifaceIP(const std::string& iface) override {
    std::lock_guard lock(mu_);
    EXPECT_EQ(iface, "utun77");
    return ip_;
  }
  // With no counters set, the probe reports no statistics. Otherwise each answer carries its own
  // steady_clock time, so two samples are a real interval apart and a rate can be derived from
  // them.
  std::optional<Counters> readCounters(const std::string&) override {
    std::lock_guard lock(mu_);
    if (!counters_) return std::nullopt;
    return Counters{counters_->first, counters_->second, std::chrono::steady_clock::now()};
  }
  // Records the last server and counts the calls, so tests can check that no ping happens before
  // an address exists and that the probe gets the server string exactly as the user gave it.
  double pingHost(const std::string& server) override {
    std::lock_guard lock(mu_);
    pingedServer_ = server;
    ++pings_;
    return rtt_;
  }
  // All three answers change under one lock, so a poll never mixes an address from one set() with
  // counters from another.
  void set(std::string ip, std::optional<std::pair<uint64_t, uint64_t>> counters, double rtt) {
    std::lock_guard lock(mu_);
    ip_ = std::move(ip);
    counters_ = counters;
    rtt_ = rtt;
  }
  int pings() {
    std::lock_guard lock(mu_);
    return pings_;
  }
  std::string pingedServer() {
    std::lock_guard lock(mu_);
    return pingedServer_;
  }

 private:
  // Guards every field: the manager's poll thread calls the probe while the test thread calls
  // set(), pings() and pingedServer().
  std::mutex mu_;
  std::string ip_;
  std::optional<std::pair<uint64_t, uint64_t>> counters_;
  double rtt_ = 0;
  int pings_ = 0;
  std::string pingedServer_;
};

// A stand-in runner: records its arguments and the first line of its input, then does
// what behaviour says. "$D/eofs" gains a line each time the input ends.
class ManagerTest : public ::testing::Test {
 protected:
  // D points the script at the test folder. printf writes one argument per line, and head -n 1
  // consumes only the credentials line before behaviour runs. Rewriting the script between Connect
  // calls changes what the next Connect starts.
  void runner(const std::string& behaviour) {
    WriteFile(dir_ / "runner",
              "#!/bin/sh\n"
              "D=" + dir_.path() + "\n"
              "printf '%s\\n' \"$@\" > $D/args\n"
              "head -n 1 > $D/line\n" +
                  behaviour + "\n",
              0755);
  }
  // findOpenconnect answers at once without looking at the disk. askpass returns an error, so any
  // Connect that succeeds here did not need it. Tests that want a different failure edit the
  // returned struct before building the Manager.
  ManagerSetup setup() {
    return ManagerSetup{.self = dir_ / "runner",
                        .allowlist = dir_ / "allowlist",
                        .findOpenconnect = [] { return base::Result<std::string>("/usr/sbin/openconnect"); },
                        .askpass = [] { return base::Result<std::string>(base::Fail("unused")); },
                        .root = true,
                        .probe = probe_};
  }
  // Up to 1000 tries 10 ms apart (about ten seconds), then one last check; it returns true as soon
  // as done() does.
  static bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }
  static bool inState(const Manager& m, State s) {
    return eventually([&] { return m.Snapshot().State == s; });
  }
  // A file the script has not written yet reads as "", so a check such as file("eofs") == "\n"
  // simply waits.
  std::string file(const std::string& name) { return ReadFileOrEmpty(dir_ / name); }

  TempDir dir_;
  std::shared_ptr<FakeProbe> probe_ = std::make_shared<FakeProbe>();
};

// cat blocks until the manager's end of the pipe closes, then one empty line is appended. The
// count of newlines in eofs is the number of times the input ended: one disconnect gives "\n".
constexpr const char* kUntilEndOfInput = "cat > /dev/null; echo >> $D/eofs";
// The server carries a port, so tests can see that Snapshot and the ping keep the string whole.
const Options kAlice{.Server = "vpn.example.org:8443",
                     .Username = "alice",
                     .Password = "secret",
                     .OTP = "123456",
                     .ServerCert = "pin-sha256:AAAA"};

TEST_F(ManagerTest, ConnectSendsOneLineAndDisconnectEndsTheConnection) {
  runner(kUntilEndOfInput);
  Manager m(setup());
  // Connect has returned while the state is still Connecting; the tunnel is not awaited.
  ASSERT_FALSE(m.Connect(kAlice));
  Snapshot s = m.Snapshot();
  EXPECT_EQ(s.State, State::Connecting);
  EXPECT_EQ(s.Server, "vpn.example.org:8443");
  EXPECT_EQ(s.Username, "alice");
  // Password and one-time code are joined with no separator: "secret" + "123456" gives
  // "secret123456\n".
  ASSERT_TRUE(eventually([&] { return file("line") == "secret123456\n"; })) << file("line");
  EXPECT_EQ(file("args"),
            "__oc-run\n--server=vpn.example.org:8443\n--user=alice\n--servercert=pin-sha256:AAAA\n");

  // A second Connect while the first child lives is refused, and the live connection is left as it
  // was.
  EXPECT_EQ(m.Connect(kAlice).Text(), "already connected — disconnect first");
  ASSERT_FALSE(m.Disconnect());
  ASSERT_TRUE(inState(m, State::Disconnected)) << "a disconnect is not a failure";
  s = m.Snapshot();
  EXPECT_EQ(s.Error, "");
  EXPECT_EQ(s.Server, "vpn.example.org:8443") << "kept for display";
  // A single line proves the runner saw its input end once, through Disconnect closing the pipe.
  EXPECT_EQ(file("eofs"), "\n");
  // Once the child has ended, there is nothing left to disconnect.
  EXPECT_EQ(m.Disconnect().Text(), "not connected");
}

TEST_F(ManagerTest, AnEmptyOneTimeCodeSendsThePasswordAlone) {
  runner(kUntilEndOfInput);
  Manager m(setup());
  Options o = kAlice;
  o.OTP.clear();
  o.ServerCert.clear();
  ASSERT_FALSE(m.Connect(o));
  // An empty code sends the password alone, and an empty ServerCert leaves out the --servercert
  // argument.
  ASSERT_TRUE(eventually([&] { return file("line") == "secret\n"; })) << file("line");
  EXPECT_EQ(file("args"), "__oc-run\n--server=vpn.example.org:8443\n--user=alice\n");
}

TEST_F(ManagerTest, DisconnectClosesThePipeExactlyOnce) {
  runner(kUntilEndOfInput);
  Manager m(setup());
  ASSERT_FALSE(m.Connect(kAlice));
  ASSERT_FALSE(m.Disconnect());
  // Descriptors opened now may reuse the pipe's number; the waiter must leave them alone.
  std::vector<int> fds;
  fds.reserve(8);
  // These opens may take the pipe's freed number. If the pipe were closed a second time, that
  // close would hit one of them. O_CLOEXEC keeps them out of the children.
  for (int i = 0; i < 8; ++i) fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(inState(m, State::Disconnected));
  for (int fd : fds) {
    // F_GETFD returns -1 only for a descriptor that is no longer open.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "descriptor " << fd << " was closed by someone else";
    close(fd);
  }
}

// Status 0 is reported as the server closing the connection; other statuses and signals get their
// own wording. $$ is the script's own process, so the runner kills itself.
TEST_F(ManagerTest, AChildThatEndsByItselfIsAnError) {
  struct Case {
    const char* behaviour;
    const char* message;
  } cases[] = {
      {"exit 0", "connection closed by the server"},
      {"exit 3", "openconnect exited: exit status 3"},
      {"kill -KILL $$", "openconnect exited: signal: killed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    runner(c.behaviour);
    Manager m(setup());
    ASSERT_FALSE(m.Connect(kAlice));
    ASSERT_TRUE(inState(m, State::Error));
    EXPECT_EQ(m.Snapshot().Error, c.message);

    // A failed connection may be replaced, and the new one clears the error.
    runner(kUntilEndOfInput);
    // The script was rewritten just before this call, so this child waits on its input; the
    // earlier Error state does not block a new Connect.
    ASSERT_FALSE(m.Connect(kAlice));
    EXPECT_EQ(m.Snapshot().State, State::Connecting);
    EXPECT_EQ(m.Snapshot().Error, "");
  }
}

TEST_F(ManagerTest, ConnectRefusals) {
  runner(kUntilEndOfInput);
  // Only vpn.example.org:8443 is allowed, so other.example.org is refused. Each case changes one
  // thing in a copy of kAlice or of setup().
  WriteFile(dir_ / "allowlist", "vpn.example.org:8443\n", 0644);
  struct Case {
    std::function<void(Options&, ManagerSetup&)> change;
    std::string message;
  } cases[] = {
      {[](Options& o, ManagerSetup&) { o.Server = "-x"; }, "the server is not a valid host name"},
      {[](Options& o, ManagerSetup&) { o.Username = ""; }, "the username is required"},
      {[](Options& o, ManagerSetup&) { o.Server = "other.example.org"; },
       "serverNotAllowed: other.example.org is not among the VPN servers this computer's "
       "administrator allows"},
      {[](Options& o, ManagerSetup&) { o.Password = ""; }, "AD password is required"},
      {[](Options& o, ManagerSetup&) { o.Password = "sec\rret"; },
       "the password and the one-time code cannot contain line breaks"},
      {[](Options& o, ManagerSetup&) { o.OTP = "12\n34"; },
       "the password and the one-time code cannot contain line breaks"},
      {[](Options&, ManagerSetup& s) {
         s.findOpenconnect = [] { return base::Result<std::string>(base::Fail("openconnect not found")); };
       },
       "openconnect not found"},
      {[this](Options&, ManagerSetup& s) { s.self = dir_ / "missing"; },
       "starting openconnect: fork/exec " + dir_ / "missing" + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Options o = kAlice;
    ManagerSetup s = setup();
    c.change(o, s);
    Manager m(std::move(s));
    EXPECT_EQ(m.Connect(o).Text(), c.message);
    // Every refusal leaves the manager Disconnected, including the fork/exec failure for a runner
    // that does not exist.
    EXPECT_EQ(m.Snapshot().State, State::Disconnected);
  }
}

TEST_F(ManagerTest, AnAllowListTheUserMayNotReadIsLeftToTheRunner) {
  runner(kUntilEndOfInput);
  // The folder stays reachable, but the 0600 allowlist, which does not list kAlice's server,
  // cannot be read under RunAsNobody. Connect still starts, leaving the check to the runner.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  WriteFile(dir_ / "allowlist", "other.example.org\n", 0600);
  std::string result = testing::RunAsNobody([&] {
    Manager m(setup());
    base::Error e = m.Connect(kAlice);
    return e ? e.Text() : std::string("started");
  });
  EXPECT_EQ(result, "started");
}

TEST_F(ManagerTest, ThePollFollowsTheTunnel) {
  runner(kUntilEndOfInput);
  Manager m(setup());
  ASSERT_FALSE(m.Connect(kAlice));
  // Counters without an address: RxBytes follows them, but the state stays Connecting, rates are 0
  // from a single sample, and nothing is pinged.
  probe_->set("", std::pair<uint64_t, uint64_t>{100, 50}, 7.5);
  ASSERT_TRUE(eventually([&] { return m.Snapshot().RxBytes == 100; }));
  Snapshot s = m.Snapshot();
  EXPECT_EQ(s.State, State::Connecting);
  EXPECT_EQ(s.DownBps, 0) << "the first sample has no rate";
  EXPECT_EQ(s.Since, 0);
  EXPECT_EQ(s.Uptime, 0);
  EXPECT_EQ(probe_->pings(), 0) << "no ping before the tunnel has an address";

  // rx rises by 125000 to 125100 while tx stays at 50, so DownBps becomes positive and UpBps stays
  // 0. The new address makes the state Connected.
  probe_->set("10.78.0.2", std::pair<uint64_t, uint64_t>{100 + 125000, 50}, 7.5);
  ASSERT_TRUE(inState(m, State::Connected));
  s = m.Snapshot();
  EXPECT_EQ(s.IP, "10.78.0.2");
  // Since is Unix time in seconds, so any present-day value exceeds this bound; Uptime and Since
  // stay 0 until the address appears.
  EXPECT_GT(s.Since, 1700000000);
  EXPECT_GE(s.Uptime, 0);
  EXPECT_EQ(s.RxBytes, 125100u);
  EXPECT_GT(s.DownBps, 0);
  EXPECT_EQ(s.UpBps, 0);
  ASSERT_TRUE(eventually([&] { return m.Snapshot().LatencyMs == 7.5; }));
  EXPECT_EQ(probe_->pingedServer(), "vpn.example.org:8443");

  // rx drops from 125100 to 10, and a round trip of 0 counts as a failed ping.
  probe_->set("10.78.0.2", std::pair<uint64_t, uint64_t>{10, 50}, 0);  // reset, ping fails
  ASSERT_TRUE(eventually([&] { return m.Snapshot().RxBytes == 10; }));
  s = m.Snapshot();
  EXPECT_EQ(s.DownBps, 0) << "a counter that went down gives no rate";
  EXPECT_EQ(s.LatencyMs, 7.5) << "a failed ping keeps the last round trip";

  ASSERT_FALSE(m.Disconnect());
  ASSERT_TRUE(inState(m, State::Disconnected));
  s = m.Snapshot();
  // A disconnect clears the address, the start time, the counters and the round trip.
  EXPECT_EQ(s.IP, "");
  EXPECT_EQ(s.Since, 0);
  EXPECT_EQ(s.RxBytes, 0u);
  EXPECT_EQ(s.LatencyMs, 0);
}

TEST_F(ManagerTest, DestroyingTheManagerEndsTheConnection) {
  runner(kUntilEndOfInput);
  {
    Manager m(setup());
    ASSERT_FALSE(m.Connect(kAlice));
    // Waiting for the credentials line ensures the child is running before the block ends. The
    // destructor then ends the connection without Disconnect, which the eofs line confirms.
    ASSERT_TRUE(eventually([&] { return !file("line").empty(); }));
  }
  EXPECT_TRUE(eventually([&] { return file("eofs") == "\n"; }));
}

}  // namespace
}  // namespace vpn
