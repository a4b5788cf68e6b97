// Termination signals. They are blocked in every thread from the start (so no thread dies
// of them by surprise) and taken synchronously where the program waits for them.
#pragma once

#include <functional>

namespace app {

// Blocks SIGINT and SIGTERM for this thread and every thread it starts later, and ignores
// SIGPIPE (a peer that hangs up is an error to handle, not the end of the program).
void blockTerminationSignals();
// Returns when SIGINT or SIGTERM arrives.
void waitForTerminationSignal();
// Waits for the first SIGINT or SIGTERM, calls stop, and exits with status 0.
[[noreturn]] void shutdownOnSignal(const std::function<void()>& stop);

}  // namespace app
