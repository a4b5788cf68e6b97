/*
 * Manager runs one VPN connection at a time. Connect validates the options, checks the allowlist
 * and spawns the runner, writing the password and one-time code to its stdin. It then hands the
 * child to reaper_, whose callback, ended, sets the state to Error or Disconnected. A poll thread
 * samples the interface address, counters and round-trip time on each tick and on each link event,
 * and moves Connecting to Connected once the interface has an address. All shared state lives in
 * Impl under mu; Impl is held by shared_ptr in the poll thread and in the reaper callbacks, and
 * Snapshot copies it for readers.
 */
#include "vpn/manager.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "base/file.h"
#include "base/process.h"
#include "vpn/command.h"
#include "vpn/runner.h"

namespace vpn {
namespace {

using SystemClock = std::chrono::system_clock;

const base::Error kPasswordRequired("AD password is required");
const base::Error kLineBreaks("the password and the one-time code cannot contain line breaks");
const base::Error kAlreadyConnected("already connected — disconnect first");
const base::Error kNotConnected("not connected");
const base::Error kProcessFinished("os: process already finished");

// Error and Disconnected are not live, so Connect may start again from either of them.
bool live(State s) { return s == State::Connecting || s == State::Connected; }

// A write that fails with EPIPE instead of raising SIGPIPE, whose default would end the
// client when the child is already gone.
base::Error writeWithoutSigpipe(int fd, std::string_view data) {
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // SIGPIPE is blocked on this thread only. A SIGPIPE raised by the failed write stays pending and
  // is consumed below before the old mask comes back; otherwise unblocking it would deliver it.
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  base::Error err = base::WriteAll(fd, data);
  if (err) {
    // A zero timeout makes sigtimedwait only collect signals that are already pending.
    const timespec now{};
    while (sigtimedwait(&pipe, nullptr, &now) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return err;
}

}  // namespace

struct Manager::Impl {
  explicit Impl(ManagerSetup s) : setup(std::move(s)) {}

  const ManagerSetup setup;
  mutable std::mutex mu;
  std::condition_variable_any tick;  // woken by the stop request and by link events
  bool linkChanged = false;          // an event came that the poll has not looked at yet

  State state = State::Disconnected;
  std::string errMsg;
  std::string server;
  std::string user;
  std::string ip;
  std::optional<SystemClock::time_point> since;
  // The child of the current connection. Callbacks compare against it, so the end of an earlier
  // child changes nothing.
  std::shared_ptr<base::Child> cmd;
  // The write end of the child's stdin. Disconnect closes it to ask the runner to stop, and sends
  // SIGINT instead when it is already closed.
  int stdinW = -1;
  // Distinguishes a requested stop, which ends as Disconnected with no error, from an unexpected
  // end, which ends as Error.
  bool stopReq = false;
  // The previous counters, from which rate derives the throughput.
  std::optional<Counters> prev;
  Throughput tput;
  double latMs = 0;

  void clearSamples() {
    ip.clear();
    since.reset();
    prev.reset();
    tput = {};
    latMs = 0;
  }

  // The child's end, reported by the reaper with its wait status.
  void ended(const std::shared_ptr<base::Child>& child, int status);
  void linkEvent();
  void poll(std::stop_token stop);
  // A tick samples everything; an event looks at the address and counters only. Either
  // measures the round-trip time at once when it made the connection "connected".
  void sample(bool ticked);
};

void Manager::Impl::ended(const std::shared_ptr<base::Child>& child, int status) {
  int pipe = -1;
  {
    std::lock_guard lock(mu);
    if (cmd != child) return;
    // The descriptor is taken out under the lock and closed outside it, so Disconnect or the
    // destructor cannot close it a second time.
    pipe = std::exchange(stdinW, -1);
    cmd.reset();
    clearSamples();
    if (stopReq) {
      state = State::Disconnected;
      errMsg.clear();
    } else {
      state = State::Error;
      // Status 0 reads as the server closing the connection; exit code 1, for example, gives
      // "openconnect exited: exit status 1".
      errMsg = status == 0 ? "connection closed by the server"
                           : "openconnect exited: " + exitText(status);
    }
  }
  if (pipe >= 0) close(pipe);
}

void Manager::Impl::linkEvent() {
  {
    std::lock_guard lock(mu);
    linkChanged = true;
  }
  tick.notify_all();
}

void Manager::Impl::poll(std::stop_token stop) {
  auto next = std::chrono::steady_clock::now() + setup.tick;
  for (;;) {
    bool event = false;
    {
      std::unique_lock lock(mu);
      // The wait returns the predicate's value: true for a link event, and false on timeout or on
      // a stop request, which is checked just after.
      event = tick.wait_until(lock, stop, next, [this] { return linkChanged; });
      if (stop.stop_requested()) return;
      linkChanged = false;
    }
    if (event) {
      sample(false);
      // A sample caused by an event leaves the tick schedule unchanged.
      continue;
    }
    sample(true);
    // Like a ticker that drops the ticks a slow sample overran.
    next += setup.tick;
    // With a 1 s tick, next at 10 s and a sample that ends at 12.5 s, next moves to 11, then 12,
    // then 13; the ticks at 11 and 12 are dropped rather than run in a burst.
    const auto now = std::chrono::steady_clock::now();
    while (next <= now) next += setup.tick;
  }
}

void Manager::Impl::sample(bool ticked) {
  State was;
  std::string host;
  std::shared_ptr<base::Child> child;
  {
    std::lock_guard lock(mu);
    was = state;
    host = server;
    child = cmd;
  }
  // Nothing is probed while there is no connection.
  if (!live(was)) return;
  // The commands run without the lock; the state is checked again before writing.
  const std::string addr = setup.probe->ifaceIP(kInterface);
  const std::optional<Counters> counters = setup.probe->readCounters(kInterface);
  // Pings run only on ticks while Connected; any other case gives 0, and only a positive rtt
  // replaces latMs, so the last measurement stays.
  const double rtt = ticked && was == State::Connected ? setup.probe->pingHost(host) : 0;

  bool justConnected = false;
  {
    std::lock_guard lock(mu);
    // Disconnect or ended may have run while the probes did, so liveness is checked again before
    // anything is written.
    if (!live(state)) return;
    // An empty address leaves the previous IP and the Connecting state as they were.
    if (!addr.empty()) {
      if (state == State::Connecting) {
        state = State::Connected;
        since = SystemClock::now();
        justConnected = true;
      }
      ip = addr;
    }
    if (counters) {
      // On the first sample prev is empty, and rate receives nullopt.
      tput = rate(prev, *counters);
      prev = counters;
    }
    if (rtt > 0) latMs = rtt;
  }
  if (!justConnected) return;
  // The first ping runs outside the lock. Its result is kept only if the same child is still
  // Connected when it returns.
  const double first = setup.probe->pingHost(host);
  std::lock_guard lock(mu);
  if (cmd == child && state == State::Connected && first > 0) latMs = first;
}

// Delegates to the main constructor with the other fields of ManagerSetup left at their defaults.
Manager::Manager(std::string self) : Manager(ManagerSetup{.self = std::move(self)}) {}

Manager::Manager(ManagerSetup setup)
    : impl_(std::make_shared<Impl>(std::move(setup))),
      poll_([impl = impl_](std::stop_token stop) { impl->poll(stop); }) {
  // The callback holds a raw pointer to Impl. The destructor resets watch_ first, which stops
  // these calls before anything else is torn down.
  auto watch = impl_->setup.watchLink(kInterface, [impl = impl_.get()] { impl->linkEvent(); });
  // If the watch cannot be opened, the Manager runs on ticks alone.
  if (watch) watch_ = std::move(*watch);
}

Manager::~Manager() {
  // Teardown order: link events stop first, then the poll thread, and finally the child is asked
  // to stop by closing its stdin. stopReq makes its later end be recorded as Disconnected.
  watch_.reset();
  poll_.request_stop();
  poll_.join();
  int pipe = -1;
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->cmd) impl_->stopReq = true;
    pipe = std::exchange(impl_->stdinW, -1);
  }
  if (pipe >= 0) close(pipe);
}

base::Error Manager::Connect(const Options& o) {
  if (base::Error e = Validate(o)) return e;
  // A permission-denied read is let through here, because the root runner reads the list again;
  // every other refusal is returned.
  if (base::Error e = checkAllowedIn(impl_->setup.allowlist, o.Server);
      e && !e.Is(kPermissionDenied)) {
    return e;
  }
  if (o.Password.empty()) return kPasswordRequired;
  // The password and the code are sent as one line, so a line break inside either would end that
  // line early.
  const std::string secret = o.Password + o.OTP;
  if (secret.find_first_of("\r\n") != std::string::npos) return kLineBreaks;
  if (auto found = impl_->setup.findOpenconnect(); !found) return found.error();

  // The lock is held from the liveness check through the spawn, so two Connect calls cannot both
  // start a child.
  std::lock_guard lock(impl_->mu);
  if (live(impl_->state)) return kAlreadyConnected;
  const ManagerSetup& setup = impl_->setup;
  const Command c = command(o, setup.self, setup.root,
                            setup.root ? base::Result<std::string>() : setup.askpass());
  int p[2];
  // O_CLOEXEC keeps both pipe ends out of any other child the client starts.
  if (pipe2(p, O_CLOEXEC) != 0) {
    return base::Error::Wrap("creating stdin pipe", base::SystemError("pipe", errno));
  }
  const std::vector<std::string> env = environmentWith(c.extraEnv);
  // The composed environment is passed only when there are extra entries. The child's stdout and
  // stderr both go to the client's stderr.
  auto child = base::Spawn(c.program, c.argv, c.extraEnv.empty() ? nullptr : &env,
                           base::Stdio{p[0], STDERR_FILENO, STDERR_FILENO});
  // Once the read end is closed here, the child holds the only one, so writes fail with EPIPE
  // after it exits.
  close(p[0]);
  if (!child) {
    close(p[1]);
    return base::Error::Wrap("starting openconnect", child.error());
  }
  if (base::Error e = writeWithoutSigpipe(p[1], secret + "\n")) {
    close(p[1]);
    (*child)->Signal(SIGKILL);
    reaper_.Watch(*child);
    return base::Error::Wrap("sending credentials", e);
  }
  impl_->state = State::Connecting;
  impl_->errMsg.clear();
  impl_->server = o.Server;
  impl_->user = o.Username;
  impl_->clearSamples();
  impl_->cmd = *child;
  impl_->stdinW = p[1];
  impl_->stopReq = false;
  // The callback holds both Impl and the child, and ended uses that child to ignore stale ends.
  reaper_.Watch(*child, [impl = impl_, child = *child](int status) { impl->ended(child, status); });
  return {};
}

base::Error Manager::Disconnect() {
  int pipe = -1;
  std::shared_ptr<base::Child> child;
  {
    std::lock_guard lock(impl_->mu);
    if (!impl_->cmd) return kNotConnected;
    impl_->stopReq = true;
    // Taken out under the lock, so the waiter cannot close it too.
    pipe = std::exchange(impl_->stdinW, -1);
    child = impl_->cmd;
  }
  // Closing stdin is the stop request. The connection's end is reported later, through ended.
  if (pipe >= 0) {
    close(pipe);
    return {};
  }
  // When stdin is already closed, for example after an earlier Disconnect, SIGINT is sent instead;
  // a false return from Signal means the process has already finished.
  return child->Signal(SIGINT) ? base::Error() : kProcessFinished;
}

vpn::Snapshot Manager::Snapshot() const {
  std::lock_guard lock(impl_->mu);
  vpn::Snapshot s;
  s.State = impl_->state;
  s.Server = impl_->server;
  s.Username = impl_->user;
  s.IP = impl_->ip;
  s.Error = impl_->errMsg;
  s.DownBps = impl_->tput.downBps;
  s.UpBps = impl_->tput.upBps;
  s.RxBytes = impl_->tput.rxBytes;
  s.TxBytes = impl_->tput.txBytes;
  s.LatencyMs = impl_->latMs;
  if (impl_->since) {
    // Since is in seconds since the epoch, and Uptime is measured at the moment the snapshot is
    // taken.
    s.Since = std::chrono::duration_cast<std::chrono::seconds>(impl_->since->time_since_epoch()).count();
    s.Uptime = std::chrono::duration_cast<std::chrono::seconds>(SystemClock::now() - *impl_->since).count();
  }
  return s;
}

}  // namespace vpn
