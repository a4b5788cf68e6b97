// Termination signals. They are blocked in every thread from the start (so no thread dies
// of them by surprise) and taken synchronously where the program waits for them.
#pragma once

namespace app {

// Blocks SIGINT and SIGTERM for this thread and every thread it starts later, and ignores
// SIGPIPE (a peer that hangs up is an error to handle, not the end of the program).
void blockTerminationSignals();
// Returns when SIGINT or SIGTERM arrives.
void waitForTerminationSignal();

}  // namespace app
