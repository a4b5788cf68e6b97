// The privileged tunnel runner, entered as "<self> __oc-run ..." under sudo. It checks its
// arguments and the administrator's allow-list again as root, starts openconnect with a
// fixed argument list, a two-entry environment and the password line read from its own
// standard input, and supervises it: when that input ends (the client disconnected, quit or
// died), or SIGINT, SIGTERM or SIGHUP arrives, it sends openconnect SIGINT, then SIGKILL 6
// seconds later. Messages go to standard error after "nuvro-client __oc-run: ".
#pragma once

#include <string>
#include <vector>

namespace vpn {

inline constexpr const char* kInterface = "utun77";

// Where the runner looks; the defaults are the only ones used outside tests.
struct RunnerSetup {
  std::string allowlist;
  std::vector<std::string> openconnect;
};

// args are the words after "__oc-run"; the result is the process's exit status:
// openconnect's own, 255 when a signal ended it, 2 for refused input, 1 when openconnect
// cannot be found or started. Call it before the process starts other threads; SIGINT,
// SIGTERM and SIGHUP stay blocked once openconnect runs, so exit with the result at once.
int RunOcSupervisor(const std::vector<std::string>& args);
int runOcSupervisor(const std::vector<std::string>& args, const RunnerSetup& setup);

}  // namespace vpn
