/*
 * Tests the server end to end over a real loopback socket. Each test builds a server with a fake
 * backend, listens, starts it and sends raw HTTP/1.1 requests with a Host header of its choosing,
 * so the Host check is driven directly. One more test checks that Listen falls back when the fixed
 * port is taken.
 */
#include "server/server.h"

#include <re2/re2.h>

#include <gtest/gtest.h>

#include "httpd/test_client.h"
#include "server/test_harness.h"

namespace server {
namespace {

using httpd::testing::BodyOf;
using httpd::testing::RawExchange;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = *Server::New({.backend = std::make_shared<testing::FakeBackend>(), .version = "1.2.74"});
    auto listener = std::move(*server_->Listen());
    port_ = listener->Port();
    server_->Start(std::move(listener));
  }
  void TearDown() override { server_->Stop(); }
  std::string get(const std::string& target, const std::string& host) {
    // Connection: close asks the server to end the connection after one reply.
    return RawExchange(port_, "GET " + target + " HTTP/1.1\r\nHost: " + host +
                                              "\r\nConnection: close\r\n\r\n");
  }
  std::string local() const { return "127.0.0.1:" + std::to_string(port_); }

  std::shared_ptr<Server> server_;
  uint16_t port_ = 0;
};

TEST_F(ServerTest, TokenIsFreshHex) {
  EXPECT_TRUE(RE2::FullMatch(server_->Token(), "[0-9a-f]{64}"));
  // A second server made in the same run must get a different token.
  EXPECT_NE((*Server::New({.backend = std::make_shared<testing::FakeBackend>(), .version = "x"}))->Token(), server_->Token());
}

TEST_F(ServerTest, InterfaceNeedsNoToken) {
  std::string reply = get("/", local());
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  EXPECT_NE(BodyOf(reply).find("<title>Nuvro Ostrel</title>"), std::string::npos);
  // The interface at / needs no token. An unknown /api path with a valid token gets the mux's
  // plain-text 404, not a JSON error.
  EXPECT_TRUE(get("/api/nothing?token=" + server_->Token(), local()).ends_with("\r\n\r\n404 page not found\n"));
}

TEST_F(ServerTest, OnlyLoopbackNamesOfThisListenerAreServed) {
  std::string port = std::to_string(port_);
  for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port, "LocalHost:" + port, "[::1]:" + port}) {
    EXPECT_TRUE(get("/", host).starts_with("HTTP/1.1 200 OK")) << host;
  }
  // Refused in turn: a foreign name, no port, the wrong port, a loopback name used as the start of
  // a foreign one, and a loopback address with a character before it.
  for (const std::string& host : {std::string("evil.example:") + port, std::string("127.0.0.1"),
                                  std::string("127.0.0.1:1"), "localhost.evil.example:" + port,
                                  "x127.0.0.1:" + port}) {
    std::string reply = get("/", host);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 403 Forbidden")) << host;
    EXPECT_EQ(BodyOf(reply), "{\"error\":\"forbidden host\"}\n") << host;
  }
}

TEST(ServerListen, FallsBackWhenTheFixedPortIsTaken) {
  // Hold the fixed port ourselves unless something else already does.
  auto holder = httpd::Listener::Listen("127.0.0.1", kPort);
  auto server = *Server::New({.backend = std::make_shared<testing::FakeBackend>(), .version = "1.2.74"});
  auto l = server->Listen();
  ASSERT_TRUE(l) << l.error().Text();
  EXPECT_NE((*l)->Port(), kPort);
  EXPECT_TRUE((*l)->Addr().starts_with("127.0.0.1:"));
}

}  // namespace
}  // namespace server
