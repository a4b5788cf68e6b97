// Times new clients while a crowd holds connections open: COUNT connections that send
// nothing (idle) or one header line every few seconds (slow), then ROUNDS fresh requests
// for PATH, each from connect to the end of its reply (Connection: close). Prints the
// minimum, median and maximum in milliseconds, and how many requests got no reply.
// Usage: crowd_probe PORT idle|slow COUNT ROUNDS [PATH]
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "httpd/test_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// One request; the milliseconds until the reply ended, or a negative value for no reply
// within two seconds.
double Ask(uint16_t port, const std::string& path) {
  auto t0 = Clock::now();
  int fd = httpd::testing::Dial(port);
  if (fd < 0) return -1;
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\n\r\n";
  if (write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) {
    close(fd);
    return -1;
  }
  size_t got = 0;
  char buf[65536];
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    if (poll(&p, 1, 2000) <= 0) {
      close(fd);
      return -1;
    }
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got == 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: crowd_probe PORT idle|slow COUNT ROUNDS [PATH]\n");
    return 2;
  }
  auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  bool slow = std::string(argv[2]) == "slow";
  int count = std::atoi(argv[3]);
  int rounds = std::atoi(argv[4]);
  std::string path = argc > 5 ? argv[5] : "/";

  std::vector<int> crowd;
  for (int i = 0; i < count; ++i) {
    int fd = httpd::testing::Dial(port);
    if (fd < 0) break;
    if (slow) {
      std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      (void)!write(fd, start.data(), start.size());
    }
    crowd.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> ms;
  int lost = 0;
  // A server that locks new clients out would take two seconds a round: five in a row tell.
  for (int i = 0; i < rounds && !(lost >= 5 && ms.empty()); ++i) {
    if (slow) {
      for (int fd : crowd) (void)!write(fd, "X-a: b\r\n", 8);
    }
    double t = Ask(port, path);
    if (t < 0) {
      ++lost;
    } else {
      ms.push_back(t);
    }
  }
  for (int fd : crowd) close(fd);
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) {
    std::printf("%zu %s connections held: no reply to %d of %d new clients\n", crowd.size(), argv[2], lost, lost);
    return 0;
  }
  std::printf("%zu %s connections held: new client answered in %.2f / %.2f / %.2f ms (min/median/max), %d of %d unanswered\n",
              crowd.size(), argv[2], ms.front(), ms[ms.size() / 2], ms.back(), lost, rounds);
  return 0;
}
