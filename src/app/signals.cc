/*
 * Builds one set of SIGINT and SIGTERM that is used both to block these signals and to wait for
 * them.
 */
#include "app/signals.h"

#include <signal.h>

namespace app {
namespace {

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void blockTerminationSignals() {
  sigset_t set = terminationSignals();
  // Because they are blocked here, the signals stay pending until sigwait takes them instead of
  // ending the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void waitForTerminationSignal() {
  sigset_t set = terminationSignals();
  int sig = 0;
  // A failing sigwait is called again, so this returns only once one of the two signals has been
  // taken.
  while (sigwait(&set, &sig) != 0) {
  }
}

}  // namespace app
