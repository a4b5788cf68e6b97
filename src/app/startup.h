// The program's entry: picks the run mode from the command line, builds the long-lived
// objects in order, and hands the main thread to the window or, headless, to a wait for a
// termination signal. Returns the process's exit status.
#pragma once

namespace app {

int Main(int argc, char** argv);

}  // namespace app
