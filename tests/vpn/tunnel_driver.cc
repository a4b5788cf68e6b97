// Drives the real VPN manager for the tunnel test and the connect benchmark. Run as
// "<driver> __oc-run ..." it is the privileged runner, so that the manager can start this
// very program through sudo exactly as the client starts itself.
//
//   <driver> up-down      --server= --user= --password= --otp= --pin= --peer= [--sudo]
//   <driver> expect-error --server= ... --message=TEXT
//   <driver> hold         --server= ...      (connects, says so, then waits to be killed)
//   <driver> time-connect --server= ... --times=N
//   <driver> time-by-hand --server= ... --times=N   (openconnect alone, as the runner starts it)
//   <driver> idle-cpu     --seconds=N [--connect --server= ...]
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/deadline_run.h"
#include "base/file.h"
#include "base/json.h"
#include "base/look_path.h"
#include "base/process.h"
#include "vpn/manager.h"
#include "vpn/probe.h"
#include "vpn/runner.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> flags;

std::string flag(const std::string& name) {
  auto it = flags.find(name);
  return it == flags.end() ? "" : it->second;
}

std::string self() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

std::string json(const vpn::Snapshot& s) {
  base::json::Writer w;
  s.WriteJSON(w);
  return w.Take();
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& why, const vpn::Manager& m) {
  say("FAIL: " + why + " " + json(m.Snapshot()));
  std::exit(1);
}

bool waitFor(const vpn::Manager& m, const std::function<bool(const vpn::Snapshot&)>& done,
             std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done(m.Snapshot())) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done(m.Snapshot());
}

bool inState(const vpn::Manager& m, vpn::State s, std::chrono::milliseconds limit) {
  return waitFor(m, [s](const vpn::Snapshot& snap) { return snap.State == s; }, limit);
}

vpn::ManagerSetup setup() {
  vpn::ManagerSetup s{.self = self()};
  // Through sudo even as root, as an ordinary user's client would go.
  if (flags.contains("sudo")) s.root = false;
  return s;
}

vpn::Options options() {
  return vpn::Options{.Server = flag("server"),
                      .Username = flag("user"),
                      .Password = flag("password"),
                      .OTP = flag("otp"),
                      .ServerCert = flag("pin")};
}

void connect(vpn::Manager& m) {
  if (base::Error e = m.Connect(options())) fail("connect: " + e.Text(), m);
  if (m.Snapshot().State != vpn::State::Connecting) fail("not connecting after Connect", m);
  if (!inState(m, vpn::State::Connected, 30s)) fail("never connected", m);
  say("connected " + json(m.Snapshot()));
}

int upDown() {
  vpn::Manager m(setup());
  connect(m);
  const vpn::Snapshot before = m.Snapshot();
  if (before.IP.empty() || before.Since == 0) fail("connected without address or time", m);

  auto ping = base::LookPath("ping");
  if (!ping) fail(ping.error().Text(), m);
  // "connected" comes with the address; the routes of the tunnel follow a moment later, and
  // until then ping finds no way to the peer.
  const auto pingUntil = Clock::now() + 10s;
  for (;;) {
    auto r = base::RunWithDeadline(*ping, {"ping", "-n", "-c", "5", "-i", "0.2", "-W", "1", flag("peer")},
                                   10s);
    if (r && r->waitStatus == 0) break;
    if (Clock::now() > pingUntil) fail("no ping across the tunnel to " + flag("peer"), m);
    std::this_thread::sleep_for(20ms);
  }
  if (!waitFor(m,
               [&](const vpn::Snapshot& s) {
                 return s.RxBytes > before.RxBytes + 400 && s.TxBytes > before.TxBytes + 400;
               },
               5s)) {
    fail("the counters did not move", m);
  }
  say("traffic " + json(m.Snapshot()));
  if (!waitFor(m, [](const vpn::Snapshot& s) { return s.LatencyMs > 0; }, 10s)) {
    fail("no latency", m);
  }
  say("latency " + json(m.Snapshot()));

  if (base::Error e = m.Disconnect()) fail("disconnect: " + e.Text(), m);
  if (!inState(m, vpn::State::Disconnected, 20s)) fail("never disconnected", m);
  const vpn::Snapshot after = m.Snapshot();
  if (!after.Error.empty() || !after.IP.empty() || after.Since != 0) fail("stale status", m);
  if (if_nametoindex(vpn::kInterface) != 0) fail("utun77 is still there", m);
  say("disconnected " + json(after));
  return 0;
}

int expectError() {
  vpn::Manager m(setup());
  if (base::Error e = m.Connect(options())) fail("connect: " + e.Text(), m);
  if (!inState(m, vpn::State::Error, 60s)) fail("no error", m);
  if (m.Snapshot().Error != flag("message")) fail("wrong message", m);
  say("error " + json(m.Snapshot()));
  return 0;
}

int hold() {
  vpn::Manager m(setup());
  connect(m);
  for (;;) pause();
}

// Per round: Connect to "connected", then Disconnect to "disconnected" and to utun77 gone.
int timeConnect() {
  vpn::Manager m(setup());
  const int times = std::stoi(flag("times"));
  const auto sayMs = [](const std::string& name, Clock::time_point since) {
    say(name + " " + std::to_string(std::chrono::duration<double, std::milli>(Clock::now() - since).count()));
  };
  for (int i = 0; i < times; ++i) {
    auto start = Clock::now();
    if (base::Error e = m.Connect(options())) fail("connect: " + e.Text(), m);
    if (!inState(m, vpn::State::Connected, 30s)) fail("never connected", m);
    sayMs("connect_ms", start);
    start = Clock::now();
    m.Disconnect();
    if (!inState(m, vpn::State::Disconnected, 20s)) fail("never disconnected", m);
    sayMs("disconnect_ms", start);
    while (if_nametoindex(vpn::kInterface) != 0) std::this_thread::sleep_for(1ms);
    sayMs("gone_ms", start);
  }
  return 0;
}

// openconnect started by hand with the runner's arguments and the password line, watched
// the same way as the manager's rounds: start to an IPv4 address on utun77, then SIGINT to
// its end and to utun77 gone.
int timeByHand() {
  const int times = std::stoi(flag("times"));
  const std::vector<std::string> argv = {
      "openconnect", "--protocol=anyconnect", "--user=" + flag("user"), "--passwd-on-stdin",
      "--non-inter", std::string("--interface=") + vpn::kInterface, "--servercert=" + flag("pin"),
      "--", flag("server")};
  const std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C"};
  const auto probe = vpn::systemProbe();
  const auto sayMs = [](const std::string& name, Clock::time_point since) {
    say(name + " " + std::to_string(std::chrono::duration<double, std::milli>(Clock::now() - since).count()));
  };
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (int i = 0; i < times; ++i) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return 1;
    const base::Error written = base::WriteAll(in[1], flag("password") + flag("otp") + "\n");
    close(in[1]);
    if (written) {
      close(in[0]);
      say("FAIL: writing the password line: " + written.Text());
      return 1;
    }
    auto start = Clock::now();
    auto child = base::Spawn("/usr/sbin/openconnect", argv, &env, base::Stdio{in[0], quiet, quiet});
    close(in[0]);
    if (!child) {
      say("FAIL: " + child.error().Text());
      return 1;
    }
    while (probe->ifaceIP(vpn::kInterface).empty()) {
      if (Clock::now() - start > 30s) {
        (*child)->Signal(SIGKILL);
        (*child)->Wait();
        say("FAIL: openconnect never brought up an address");
        return 1;
      }
      std::this_thread::sleep_for(1ms);
    }
    sayMs("connect_ms", start);
    start = Clock::now();
    (*child)->Signal(SIGINT);
    (*child)->Wait();
    sayMs("disconnect_ms", start);
    while (if_nametoindex(vpn::kInterface) != 0) std::this_thread::sleep_for(1ms);
    sayMs("gone_ms", start);
  }
  close(quiet);
  return 0;
}

double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

// CPU time of the manager (and of the commands its poll runs) while nothing happens; with
// --connect, while a connected tunnel carries no traffic.
int idleCpu() {
  const int seconds = std::stoi(flag("seconds"));
  vpn::Manager m(setup());
  if (flags.contains("connect")) connect(m);
  const double self = cpuSeconds(RUSAGE_SELF), children = cpuSeconds(RUSAGE_CHILDREN);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double usedSelf = cpuSeconds(RUSAGE_SELF) - self;
  const double usedChildren = cpuSeconds(RUSAGE_CHILDREN) - children;
  say("idle_cpu_ms self " + std::to_string(usedSelf * 1000) + " commands " +
      std::to_string(usedChildren * 1000) + " over " + std::to_string(seconds) + " s");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "__oc-run") {
    return vpn::RunOcSupervisor(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (args.empty()) {
    std::fprintf(stderr, "usage: %s up-down|expect-error|hold|time-connect|time-by-hand|idle-cpu --flags\n", argv[0]);
    return 2;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    std::string a = args[i];
    if (!a.starts_with("--")) continue;
    size_t eq = a.find('=');
    flags[a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
        eq == std::string::npos ? "" : a.substr(eq + 1);
  }
  const std::map<std::string, std::function<int()>> scenarios = {
      {"up-down", upDown},   {"expect-error", expectError}, {"hold", hold},
      {"time-connect", timeConnect}, {"time-by-hand", timeByHand}, {"idle-cpu", idleCpu}};
  auto it = scenarios.find(args[0]);
  if (it == scenarios.end()) {
    std::fprintf(stderr, "unknown scenario %s\n", args[0].c_str());
    return 2;
  }
  return it->second();
}
