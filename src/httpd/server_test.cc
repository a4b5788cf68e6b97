#include "httpd/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <atomic>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "httpd/test_client.h"

namespace httpd {
namespace {

using testing::BodyOf;
using testing::RawExchange;
using testing::TestServer;
using namespace std::chrono_literals;

int Dial(uint16_t port) {
  int fd = testing::Dial(port);
  EXPECT_GE(fd, 0);
  return fd;
}

// True when the server closes fd within the wait (a deadline, so a fault fails the test
// instead of hanging it).
bool ClosedByServer(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  char buf[4096];
  while (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return true;
  }
  return false;
}

void Hello(ResponseWriter& w, Request&) { w.Write("hello"); }
const std::string kGet = "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";

// Idle and half-sent connections hold no thread and are closed to make room, so a page that
// opens many of them cannot lock the interface out.
TEST(Server, ManyIdleOrSlowConnectionsLockNobodyOut) {
  ServerLimits limits;
  limits.maxConnections = 16;
  limits.loops = 1;
  TestServer server(Hello, {}, limits);
  for (const std::string& opening : {std::string(), std::string("GET / HTTP/1.1\r\nHo")}) {
    std::vector<int> held;
    for (int i = 0; i < 64; ++i) {
      held.push_back(Dial(server.Port()));
      if (!opening.empty()) base::WriteAll(held.back(), opening);
    }
    EXPECT_EQ(BodyOf(RawExchange(server.Port(), kGet)), "hello") << "opening: " << opening;
    for (int fd : held) close(fd);
  }
}

// A client that sends part of a head and closes its side is closed at once, not when the
// head's time runs out.
TEST(Server, HalfAHeadAndTheClientsEndClose) {
  TestServer server(Hello, {}, {});
  int fd = Dial(server.Port());
  base::WriteAll(fd, "GET / HTTP/1.1\r\nHo");
  shutdown(fd, SHUT_WR);
  EXPECT_TRUE(ClosedByServer(fd, 2s));
  close(fd);
}

TEST(Server, IdleAndSlowHeadsTimeOut) {
  ServerLimits limits;
  limits.idleTimeout = 300ms;
  limits.headTimeout = 300ms;
  TestServer server(Hello, {}, limits);
  int idle = Dial(server.Port());
  int slow = Dial(server.Port());
  base::WriteAll(slow, "GET / HTTP/1.1\r\n");
  EXPECT_TRUE(ClosedByServer(idle, 10s));
  EXPECT_TRUE(ClosedByServer(slow, 10s));
  close(idle);
  close(slow);
}

// With every pool thread busy, a request that may block is refused at once, while one that
// runs on the loop is still served.
TEST(Server, BusyPoolAnswers503AndTheLoopStillServes) {
  ServerLimits limits;
  limits.maxPoolRequests = 1;
  std::latch entered(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  TestServer server(
      [&](ResponseWriter& w, Request& r) {
        if (r.Path() == "/block") {
          entered.count_down();
          released.wait();
        }
        w.Write("done");
      },
      [](const Request& r) { return r.Path() != "/quick"; }, limits);
  auto blocked = std::async(std::launch::async, [&] {
    return RawExchange(server.Port(), "GET /block HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  });
  entered.wait();
  std::string busy = RawExchange(server.Port(), "GET /other HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << busy;
  EXPECT_NE(busy.find("Retry-After: 1\r\n"), std::string::npos);
  EXPECT_EQ(BodyOf(RawExchange(server.Port(), "GET /quick HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")),
            "done");
  release.set_value();
  EXPECT_EQ(BodyOf(blocked.get()), "done");
}

// An answer given before the body is read (a body over its cap) reaches the client, which
// is still sending: the server reads on before it closes instead of resetting.
TEST(Server, EarlyAnswerReachesAClientStillSending) {
  TestServer server([](ResponseWriter& w, Request& r) {
    char buf[1024];
    (void)r.ReadBody(buf, sizeof buf);
    r.CloseAfterReply();
    Error(w, "too large", 413);
  });
  signal(SIGPIPE, SIG_IGN);  // a reset shows as a missing reply, not as the test's death
  std::string body(4 << 20, 'b');
  for (const std::string& expect : {std::string(), std::string("Expect: 100-continue\r\n")}) {
    int fd = Dial(server.Port());
    std::string head = "POST / HTTP/1.1\r\nHost: h\r\n" + expect +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    auto sender = std::async(std::launch::async, [&] { return base::WriteAll(fd, head + body); });
    std::string reply;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
    sender.get();
    EXPECT_NE(reply.find("HTTP/1.1 413 Payload Too Large\r\n"), std::string::npos) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\ntoo large\n")) << reply;
    close(fd);
  }
}

// Stop ends the idle connections, stops the running requests and returns once their
// handlers have.
TEST(Server, StopEndsConnectionsAndWaitsForHandlers) {
  std::latch entered(1);
  std::atomic<bool> sawStop = false;
  auto listener = std::move(*Listener::Listen("127.0.0.1", 0));
  uint16_t port = listener->Port();
  Server server([&](ResponseWriter&, Request& r) {
    entered.count_down();
    for (int i = 0; i < 1000 && !r.StopToken().stop_requested(); ++i) std::this_thread::sleep_for(10ms);
    sawStop = r.StopToken().stop_requested();
  });
  server.Start(std::move(listener));
  int idle = Dial(port);
  int busy = Dial(port);
  base::WriteAll(busy, "GET /wait HTTP/1.1\r\nHost: h\r\n\r\n");
  entered.wait();
  server.Stop();
  EXPECT_TRUE(sawStop);
  EXPECT_TRUE(ClosedByServer(idle, 1s));
  EXPECT_TRUE(ClosedByServer(busy, 1s));
  close(idle);
  close(busy);
}

TEST(Server, AdoptedSocketIsServed) {
  auto listener = std::move(*Listener::Listen("127.0.0.1", 0));
  Server server(Hello);
  server.Start(std::move(listener));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  server.Adopt(pair[0]);
  base::WriteAll(pair[1], kGet);
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = read(pair[1], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
  close(pair[1]);
  EXPECT_EQ(BodyOf(reply), "hello");
}

}  // namespace
}  // namespace httpd
