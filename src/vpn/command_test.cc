/*
 * Tests the three ways command can start the runner: through sudo with askpass, directly when
 * running as root, and directly when no askpass program could be prepared. It also tests the
 * default argv[0], the order in which environmentWith appends entries, and exitText against real
 * shell children.
 */
#include "vpn/command.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/process.h"

namespace vpn {
namespace {

// A password is set here, and none of the expected argv lists contains it.
const Options kOptions{.Server = "vpn.example.org", .Username = "alice", .Password = "pw"};

TEST(Command, SudoWithAskpassUnlessRoot) {
  // The path converts into a successful askpass result.
  Command sudo = command(kOptions, "/opt/nuvro/nuvro-client", false, "/home/a/askpass.sh");
  EXPECT_EQ(sudo.program, "/usr/bin/sudo");
  EXPECT_EQ(sudo.argv, (std::vector<std::string>{"/usr/bin/sudo", "-k", "-A", "--",
                                                 "/opt/nuvro/nuvro-client", "__oc-run",
                                                 "--server=vpn.example.org", "--user=alice"}));
  EXPECT_EQ(sudo.extraEnv, (std::vector<std::string>{"SUDO_ASKPASS=/home/a/askpass.sh"}));

  Options pinned = kOptions;
  pinned.ServerCert = "pin-sha256:AAAA";
  Command root = command(pinned, "/opt/nuvro/nuvro-client", true, "/home/a/askpass.sh");
  EXPECT_EQ(root.program, "/opt/nuvro/nuvro-client");
  EXPECT_EQ(root.argv, (std::vector<std::string>{"/opt/nuvro/nuvro-client", "__oc-run",
                                                 "--server=vpn.example.org", "--user=alice",
                                                 "--servercert=pin-sha256:AAAA"}));
  EXPECT_TRUE(root.extraEnv.empty());

  // A failed askpass result means the runner starts directly, with no sudo and no extra
  // environment.
  Command noAskpass = command(kOptions, "/opt/nuvro/nuvro-client", false,
                              base::Fail("$HOME is not defined"));
  EXPECT_EQ(noAskpass.program, "/opt/nuvro/nuvro-client");
  EXPECT_TRUE(noAskpass.extraEnv.empty());

  // With an empty self, argv[0] is the bare name "nuvro-client", whatever the path lookup finds
  // for the program.
  Command unknownSelf = command(kOptions, "", true, "/home/a/askpass.sh");
  EXPECT_EQ(unknownSelf.argv[0], "nuvro-client");
}

TEST(Command, EnvironmentWithExtraEntriesLast) {
  // The variable is set first so that the copy of environ has to contain it, ahead of the extra
  // entry, which comes last.
  setenv("NUVRO_COMMAND_TEST", "1", 1);
  std::vector<std::string> env = environmentWith({"SUDO_ASKPASS=/x"});
  ASSERT_FALSE(env.empty());
  EXPECT_EQ(env.back(), "SUDO_ASKPASS=/x");
  EXPECT_NE(std::find(env.begin(), env.end(), "NUVRO_COMMAND_TEST=1"), env.end());
  unsetenv("NUVRO_COMMAND_TEST");
}

TEST(ExitText, GoWording) {
  // Returns the shell's raw wait status for exitText to read, or -1 when the shell could not be
  // spawned.
  auto statusOf = [](const char* script) {
    auto c = base::Spawn("/bin/sh", {"sh", "-c", script});
    return c ? (*c)->Wait() : -1;
  };
  EXPECT_EQ(exitText(statusOf("exit 3")), "exit status 3");
  EXPECT_EQ(exitText(statusOf("exit 0")), "exit status 0");
  // The shell sends the signal to itself ($$), so its wait status records death by that signal.
  EXPECT_EQ(exitText(statusOf("kill -KILL $$")), "signal: killed");
  EXPECT_EQ(exitText(statusOf("kill -INT $$")), "signal: interrupt");
  EXPECT_EQ(exitText(statusOf("kill -TERM $$")), "signal: terminated");
  EXPECT_EQ(exitText(statusOf("kill -HUP $$")), "signal: hangup");
}

}  // namespace
}  // namespace vpn
