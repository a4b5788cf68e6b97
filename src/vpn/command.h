// How the client starts the runner for one connection: through "sudo -k -A" with the
// askpass program when it is not root, otherwise (or without an askpass program) the
// runner itself.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "vpn/validate.h"

namespace vpn {

struct Command {
  std::string program;            // what runs
  std::vector<std::string> argv;  // argv[0] included
  std::vector<std::string> extraEnv;  // appended to the client's environment when not empty
};

// self is the running executable ("nuvro-client" from the search path when empty);
// askpass is the prepared askpass program, or why there is none.
Command command(const Options& o, const std::string& self, bool root,
                const base::Result<std::string>& askpass);

// The client's environment followed by extra.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra);

// Go's wording of how a child ended: "exit status 3", "signal: killed".
std::string exitText(int waitStatus);

}  // namespace vpn
