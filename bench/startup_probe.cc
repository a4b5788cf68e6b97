// Times the client from exec to the first answered request in -serve mode, and reads its
// resident memory once it has been idle for a while. Prints one line per measure.
// Usage: startup_probe CLIENT RUNS IDLE_SECONDS
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "httpd/test_client.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Started {
  std::shared_ptr<base::Child> child;
  double ms;
};

// Starts the client, waits for its address line, and asks for the interface once.
Started startAndAsk(const std::string& client) {
  int err[2];
  pipe2(err, O_CLOEXEC);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  auto t0 = Clock::now();
  auto child = base::Spawn(client, {"nuvro-client", "-serve"}, nullptr, base::Stdio{null, null, err[1]});
  close(err[1]);
  close(null);
  std::string line;
  char c;
  while (read(err[0], &c, 1) == 1 && c != '\n') line += c;
  close(err[0]);
  size_t at = line.find("127.0.0.1:");
  std::string port = line.substr(at + 10, line.find('/', at) - at - 10);
  std::string reply = httpd::testing::RawExchange(
      static_cast<uint16_t>(std::stoi(port)),
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n");
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!reply.starts_with("HTTP/1.1 200")) std::fprintf(stderr, "unexpected reply: %s\n", reply.c_str());
  return {*child, ms};
}

long rssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CLIENT RUNS IDLE_SECONDS\n", argv[0]);
    return 2;
  }
  std::string client = argv[1];
  int runs = std::stoi(argv[2]);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    Started s = startAndAsk(client);
    times.push_back(s.ms);
    s.child->Signal(SIGTERM);
    s.child->Wait();
  }
  std::sort(times.begin(), times.end());
  std::printf("exec to first answered request: median %.2f ms, min %.2f ms, max %.2f ms (%d runs)\n",
              times[times.size() / 2], times.front(), times.back(), runs);

  Started s = startAndAsk(client);
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[3])));
  std::printf("resident memory when idle: %ld KiB\n", rssKiB(s.child->Pid()));
  s.child->Signal(SIGTERM);
  s.child->Wait();
}
