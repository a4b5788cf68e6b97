/*
 * Builds the command line that starts the runner, either directly or through sudo with the askpass
 * program. It also assembles the child's environment and renders a child's wait status in Go's
 * wording.
 */
#include "vpn/command.h"

#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <cctype>

#include "base/look_path.h"

extern char** environ;

namespace vpn {

Command command(const Options& o, const std::string& self, bool root,
                const base::Result<std::string>& askpass) {
  std::string runner = self.empty() ? "nuvro-client" : self;
  // The runner receives only the server, the user and, when one is set, the certificate pin. The
  // password never appears in argv.
  std::vector<std::string> args = {runner, "__oc-run", "--server=" + o.Server, "--user=" + o.Username};
  if (!o.ServerCert.empty()) args.push_back("--servercert=" + o.ServerCert);
  if (!root && askpass) {
    // -k makes sudo ignore any cached credentials, -A makes it ask through SUDO_ASKPASS, and "--"
    // ends sudo's options so that the runner's arguments are not read as sudo's.
    Command c{"/usr/bin/sudo", {"/usr/bin/sudo", "-k", "-A", "--"}, {"SUDO_ASKPASS=" + *askpass}};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    return c;
  }
  // A bare name is looked up on the search path, and when the lookup fails the name is kept as it
  // is. argv[0] always stays the runner as given.
  return Command{base::LookPath(runner).value_or(runner), std::move(args), {}};
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::string exitText(int waitStatus) {
  if (!WIFSIGNALED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  int sig = WTERMSIG(waitStatus);
  const char* name = sigdescr_np(sig);
  std::string text = "signal: ";
  // sigdescr_np gives a capitalised description. Index 8 is the first character after the
  // 8-character "signal: ", so "Killed" becomes "signal: killed". Real-time signals, and signals
  // with no description, are shown by number instead.
  if (name != nullptr && sig < SIGRTMIN) {
    text += name;
    text[8] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[8])));
  } else {
    text += "signal " + std::to_string(sig);
  }
  if (WCOREDUMP(waitStatus)) text += " (core dumped)";
  return text;
}

}  // namespace vpn
