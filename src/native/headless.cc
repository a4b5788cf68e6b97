// The shell for builds without a window toolkit: the interface opens in the user's default
// browser, and the program runs until a termination signal ends it.
#include <signal.h>

#include <string>

#include "base/log.h"
#include "base/reaper.h"
#include "native/native.h"

extern "C" {

void nuvro_run(const char*, const char* url, const char*, double, double, int hidden,
               const char* snapshot, double) {
  if (snapshot != nullptr && *snapshot != '\0') {
    base::log::Error("error: this build has no window to render a snapshot of");
    return;
  }
  base::Reaper browser;  // lives as long as the shell
  if (!hidden) {
    if (base::Error e = browser.Start("/usr/bin/xdg-open", {url})) {
      base::log::Error("error: " + e.Text());
    }
  }
  // The shell's quit: SIGINT or SIGTERM, which every thread keeps blocked for this wait.
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  int sig = 0;
  while (sigwait(&quit, &sig) != 0) {
  }
}

}
