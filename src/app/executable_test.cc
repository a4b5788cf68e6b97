// The executable as a user starts it: flags, exit statuses, output streams and signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "base/process.h"
#include "httpd/test_client.h"

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// Reads until end of file or a read error, then closes fd, so the caller must not close it again.
std::string drain(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

// Runs the client with args and collects what it prints; stdin is /dev/null.
Outcome runClient(std::vector<std::string> args) {
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  args.insert(args.begin(), "nuvro-client");
  auto child = base::Spawn(NUVRO_CLIENT, args, nullptr, base::Stdio{null, out[1], err[1]});
  // The parent closes its copies of the write ends. Otherwise drain would never see end of file,
  // even after the child exits.
  close(out[1]);
  close(err[1]);
  close(null);
  EXPECT_TRUE(child);
  std::string errText;
  // Standard error is read on its own thread while standard output is read here. This way a child
  // that fills one pipe while the test blocks on the other cannot stall.
  std::thread t([&] { errText = drain(err[0]); });
  std::string outText = drain(out[0]);
  t.join();
  // The wait comes only after both pipes have reached end of file.
  return {base::ExitCode((*child)->Wait()), outText, errText};
}

TEST(Executable, OneShotModes) {
  Outcome v = runClient({"-version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "nuvro-client 1.2.74\n");
  EXPECT_EQ(v.err, "");

  EXPECT_EQ(runClient({"--version=true"}).out, "nuvro-client 1.2.74\n");
  // The version check returns before startUp, so the other flags never start serving or rendering.
  EXPECT_EQ(runClient({"-version", "-serve", "-snapshot", "x.png"}).out, "nuvro-client 1.2.74\n");

  // Main checks notify-test before version, so only the notification lines are printed.
  Outcome both = runClient({"-version", "-notify-test"});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out.find("nuvro-client"), std::string::npos) << "the notification test wins";
  EXPECT_NE(both.out.find("notification accepted: "), std::string::npos);
}

TEST(Executable, BadFlagsAndHelp) {
  Outcome bad = runClient({"-nope"});
  // An unknown flag gives status 2, with the message and the usage on standard error and nothing
  // on standard output.
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_TRUE(bad.err.starts_with("flag provided but not defined: -nope\nUsage of nuvro-client:\n"));
  for (const char* help : {"serve the UI and print its URL without opening a window",
                           "start hidden in the menu bar",
                           "post one system notification, say whether it was accepted, and exit",
                           "print version and exit", "render the window to this PNG file and quit"}) {
    EXPECT_NE(bad.err.find(help), std::string::npos) << help;
  }
  // No flag named help is registered, so FlagSet reports Help and Main returns 0 after printing
  // only the usage.
  Outcome help = runClient({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.starts_with("Usage of nuvro-client:\n"));
  // A boolean value that parseBool rejects fails with status 2, the same as an unknown flag.
  EXPECT_EQ(runClient({"-serve=maybe"}).status, 2);
}

TEST(Executable, TunnelRunnerOnlyAsFirstWord) {
  // The runner refuses a missing server with status 2 before anything else.
  Outcome runner = runClient({"__oc-run", "-version"});
  EXPECT_NE(runner.status, 0);
  EXPECT_EQ(runner.out, "");
  EXPECT_TRUE(runner.err.starts_with("nuvro-client __oc-run: ")) << runner.err;
  // Elsewhere it is an ordinary word that ends the flags.
  EXPECT_EQ(runClient({"-version", "__oc-run"}).out, "nuvro-client 1.2.74\n");
}

TEST(Executable, ServePrintsAddressAndStopsOnSigterm) {
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  // /dev/null is opened read-write so that one descriptor serves as both standard input and
  // standard output.
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  auto child = base::Spawn(NUVRO_CLIENT, {"nuvro-client", "--serve"}, nullptr, base::Stdio{null, null, err[1]});
  close(err[1]);
  close(null);
  ASSERT_TRUE(child);
  std::string line;
  char c;
  while (read(err[0], &c, 1) == 1 && c != '\n') line += c;
  std::string port, token;
  // The first line on standard error carries the port and a token of 64 hex digits. The match
  // captures both for the request below.
  ASSERT_TRUE(RE2::FullMatch(line,
                             "Nuvro Ostrel — serving at http://127\\.0\\.0\\.1:(\\d+)/\\?token=([0-9a-f]{64}) "
                             "\\(--serve, no window\\)",
                             &port, &token))
      << line;
  // An authorized request for an unknown path should get a 404, which shows that the printed port
  // answers and accepts the printed token.
  std::string reply = httpd::testing::RawExchange(
      static_cast<uint16_t>(std::stoi(port)),
      "GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nAuthorization: Bearer " + token +
          "\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 404 Not Found")) << reply;

  // SIGTERM is blocked and then taken by sigwait in Run, so the process goes through its normal
  // return path and exits with status 0.
  ASSERT_TRUE((*child)->Signal(SIGTERM));
  EXPECT_EQ(base::ExitCode((*child)->Wait()), 0);
  close(err[0]);
}

// True once the process holds a socket: the listener is open.
bool holdsSocket(pid_t pid) {
  // Errors go into ec instead of throwing, so if the process has gone or its descriptors change
  // during the scan, the result is simply false.
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (std::filesystem::read_symlink(fd.path(), ec).string().starts_with("socket:")) return true;
  }
  return false;
}

TEST(Executable, HiddenWindowedStartStopsOnSigterm) {
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  // -autostart starts the windowed mode hidden, and all three standard streams are /dev/null.
  auto child = base::Spawn(NUVRO_CLIENT, {"nuvro-client", "-autostart"}, nullptr, base::Stdio{null, null, null});
  close(null);
  ASSERT_TRUE(child);
  // SIGTERM stays pending until the signal task takes it; the listener shows start-up got there.
  for (int i = 0; i < 500 && !holdsSocket((*child)->Pid()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The test allows at most 500 checks 10 ms apart, about five seconds, for the listener to
  // appear.
  ASSERT_TRUE(holdsSocket((*child)->Pid()));
  ASSERT_TRUE((*child)->Signal(SIGTERM));
  EXPECT_EQ(base::ExitCode((*child)->Wait()), 0);
}

}  // namespace
