/*
 * Holds the snapshot path that the -snapshot flag fills in, and Run, which either waits headless
 * for a termination signal or runs the native window until it quits.
 */
#include "app/run.h"

#include <cstdio>

#include "app/signals.h"
#include "native/native.h"

namespace app {

std::string snapshotPath;

void Run(const std::string& address, const std::string& origin, bool headless, bool hidden) {
  if (headless) {
    std::fprintf(stderr, "Nuvro Ostrel — serving at %s (--serve, no window)\n", address.c_str());
    waitForTerminationSignal();
    return;
  }
  // An empty snapshotPath is passed as null.
  nuvro_run("Nuvro Ostrel", address.c_str(), origin.c_str(), 480, 880, hidden ? 1 : 0,
            snapshotPath.empty() ? nullptr : snapshotPath.c_str(), 3.0);
}

}  // namespace app
