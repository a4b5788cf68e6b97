// The shell for builds without a window toolkit: the interface opens in the user's default
// browser, and the program runs until a termination signal ends it.
#include <unistd.h>

#include <cstdio>

#include "base/process.h"
#include "native/native.h"

extern "C" {

void nuvro_run(const char*, const char* url, const char*, double, double, int hidden,
               const char* snapshot, double) {
  if (snapshot != nullptr && *snapshot != '\0') {
    std::fprintf(stderr, "error: this build has no window to render a snapshot of\n");
    return;
  }
  if (!hidden) {
    if (base::Error e = base::StartDetached("/usr/bin/xdg-open", {url})) {
      std::fprintf(stderr, "error: %s\n", e.Text().c_str());
    }
  }
  for (;;) pause();
}

}
