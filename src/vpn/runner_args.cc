/*
 * Reads the runner's flags word by word, stopping at the first word that is not a flag or at "--".
 * Each known name takes its value after "=" or from the next word, and a later occurrence
 * overwrites an earlier one.
 */
#include "vpn/runner_args.h"

#include <string_view>

namespace vpn {

std::optional<RunnerArgs> parseRunnerArgs(const std::vector<std::string>& args) {
  RunnerArgs out;
  size_t i = 0;
  while (i < args.size()) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    ++i;
    size_t dashes = arg[1] == '-' ? 2 : 1;
    // i already counts the "--", so a "--" in last place leaves nothing over, while any word after
    // it is refused below.
    if (arg == "--") break;
    std::string_view name = arg.substr(dashes);
    // Three dashes, or a name that starts with "=" such as "-=a", are refused here.
    if (name.empty() || name[0] == '-' || name[0] == '=') return std::nullopt;
    std::optional<std::string_view> value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    std::string* target = name == "server"       ? &out.server
                          : name == "user"       ? &out.user
                          : name == "servercert" ? &out.servercert
                                                 : nullptr;
    if (target == nullptr) return std::nullopt;  // unknown, or -h / -help
    if (!value) {
      if (i == args.size()) return std::nullopt;
      value = args[i++];
    }
    *target = std::string(*value);
  }
  if (i != args.size()) return std::nullopt;
  return out;
}

}  // namespace vpn
