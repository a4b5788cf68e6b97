// The last step of start-up: show the interface at address and block until the program
// should end. Headless, print the address on standard error and wait for SIGINT or SIGTERM;
// otherwise hand the address to the native shell (hidden at first when asked) and return
// when it quits.
#pragma once

#include <string>

namespace app {

extern std::string snapshotPath;

void Run(const std::string& address, const std::string& origin, bool headless, bool hidden);

}  // namespace app
