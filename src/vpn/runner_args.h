// The command line of the root runner: --server=, --user= and --servercert=, read the way
// Go's flag package reads them (one or two dashes, "=value" or the next word, "--" ends
// the flags). Anything else, a request for help, or words left over make it unusable.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vpn {

struct RunnerArgs {
  std::string server;
  std::string user;
  std::string servercert;
};

std::optional<RunnerArgs> parseRunnerArgs(const std::vector<std::string>& args);

}  // namespace vpn
