/*
 * Main sends the runner word to the VPN supervisor before any signal setup or flag parsing.
 * Otherwise it blocks the termination signals first, so that every thread started later inherits
 * the mask. Flags are parsed into Options and snapshotPath: help returns 0, a bad flag returns 2,
 * and the notification test wins over the version. startUp builds the VPN manager and the server
 * with its backend and browser openers, opens the listener and starts serving, then gives the main
 * thread to Run. After Run returns, the VPN is disconnected before the locals are destroyed.
 */
#include "app/startup.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/flags.h"
#include "app/local.h"
#include "app/run.h"
#include "app/signals.h"
#include "base/log.h"
#include "base/reaper.h"
#include "config/config.h"
#include "server/server.h"
#include "vpn/runner.h"

namespace app {
namespace {

constexpr char kVersion[] = NUVRO_VERSION;

struct Options {
  bool serve = false;
  bool autostart = false;
  bool notifyTest = false;
  bool version = false;
};

// Logs the error and exits with status 1 right away. It is used for start-up failures that leave
// nothing to run.
[[noreturn]] void fatal(const base::Error& e) {
  base::log::Error("error: " + e.Text());
  std::exit(1);
}

// This build has no desktop notifier yet: the self-test reports a notification that no
// notifier could accept.
int notifyTest() {
  std::printf("authorization status: -1 (0 not asked, 1 refused, 2 allowed, -1 no app identity)\n");
  std::printf("notification accepted: false\n");
  std::fflush(stdout);
  // Stays up for three seconds after printing, then returns status 0.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  return 0;
}

// The running executable, which the VPN manager starts again as the root runner.
std::string selfPath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Gives an empty path when the link cannot be read.
  return ec ? std::string() : p.string();
}

int startUp(const Options& opt) {
  config::RemoveStaleTemporaries();
  auto mgr = std::make_shared<vpn::Manager>(selfPath());
  base::Reaper browsers;  // outlives the server, whose openers start them
  auto openBrowser = [&browsers](const std::string& address) {
    return browsers.Start("/usr/bin/xdg-open", {address});
  };
  auto made = server::Server::New({.backend = std::make_shared<Local>(mgr),
                                   .version = kVersion,
                                   .configPath = config::FilePath(),
                                   .openBrowser = openBrowser,
                                   .openURL = openBrowser});
  if (!made) fatal(made.error());
  const std::shared_ptr<server::Server>& srv = *made;

  auto listener = srv->Listen();
  if (!listener) fatal(listener.error());
  std::string addr = (*listener)->Addr();
  // The address is read before Start takes ownership of the listener.
  srv->Start(std::move(*listener));
  // The address shown to the user carries the server token; the origin passed to Run is the same
  // scheme and host without the path and query.
  std::string address = "http://" + addr + "/?token=" + srv->Token();

  // Run returns on a quit or a termination signal; the server stops (joining its threads)
  // when srv goes, after the VPN is down.
  Run(address, "http://" + addr, opt.serve, opt.autostart);
  mgr->Disconnect();
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The runner is chosen only by the first word. In any later position, flag parsing treats it as
  // an ordinary word.
  if (!args.empty() && args[0] == "__oc-run") {
    return vpn::RunOcSupervisor(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  blockTerminationSignals();

  Options opt;
  // Errors and usage go to standard error, with argv[0] as the program name.
  FlagSet flags(argv[0], &std::cerr);
  flags.Bool("serve", &opt.serve, "serve the UI and print its URL without opening a window");
  flags.Bool("autostart", &opt.autostart, "start hidden in the menu bar");
  flags.Bool("notify-test", &opt.notifyTest,
             "post one system notification, say whether it was accepted, and exit");
  flags.Bool("version", &opt.version, "print version and exit");
  flags.String("snapshot", &snapshotPath, "render the window to this PNG file and quit");
  switch (flags.Parse(args)) {
    case FlagSet::Outcome::Help: return 0;
    case FlagSet::Outcome::Failed: return 2;
    case FlagSet::Outcome::Parsed: break;
  }
  if (opt.notifyTest) return notifyTest();
  if (opt.version) {
    std::printf("nuvro-client %s\n", kVersion);
    return 0;
  }
  return startUp(opt);
}

}  // namespace app
