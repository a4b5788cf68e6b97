// Test helpers of the server: a VPN backend double and a server with an in-memory secret
// store whose handler is called directly, with this listener's Host and the token.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "httpd/recorder.h"
#include "httpd/test_client.h"
#include "secret/fake_store.h"
#include "server/deps.h"
#include "server/server.h"

namespace server::testing {

class FakeBackend : public Backend {
 public:
  base::Error Connect(const vpn::Options& o) override {
    connects.push_back(o);
    if (!connectError) snapshot.State = vpn::State::Connecting;
    return connectError;
  }
  base::Error Disconnect() override { return disconnectError; }
  Health GetHealth() override { return health; }
  base::Result<vpn::Snapshot> Snapshot() override {
    if (snapshotError) return base::Fail(snapshotError);
    return snapshot;
  }

  std::vector<vpn::Options> connects;
  base::Error connectError, disconnectError, snapshotError;
  Health health{true, true};
  vpn::Snapshot snapshot;
};

class Harness {
 public:
  // Each harness starts from no configuration file; adjust may change the dependencies.
  explicit Harness(const std::function<void(Deps&)>& adjust = nullptr)
      : backend(std::make_shared<FakeBackend>()) {
    std::remove(config::FilePath().c_str());
    remake(adjust);
  }

  // Replaces the server with one on the same store, backend and configuration file, its
  // dependencies changed by adjust.
  void remake(const std::function<void(Deps&)>& adjust) {
    Deps deps{.backend = backend,
              .version = "1.2.74",
              .configPath = config::FilePath(),
              .secrets = store.ops()};
    if (adjust) adjust(deps);
    server = *Server::New(std::move(deps));
  }

  // A request with the token; extra headers are added, and source, when given, is read
  // instead of body.
  httpd::Recorder call(const std::string& method, const std::string& target,
                       const std::string& body = "", const boost::beast::http::fields& extra = {},
                       httpd::BodySource* source = nullptr) {
    boost::beast::http::fields f = extra;
    f.set("Host", "127.0.0.1:0");
    f.set("Authorization", "Bearer " + server->Token());
    httpd::testing::TestRequest t(method, target, body, std::move(f));
    if (source != nullptr) t.req.SetBody(source);
    httpd::Recorder rec;
    server->Handler()(rec, t.req);
    return rec;
  }

  // Starts the server on a loopback port of its own, for clients on real sockets.
  uint16_t serve() {
    auto listener = server->Listen();
    EXPECT_TRUE(listener);
    uint16_t port = (*listener)->Port();
    server->Start(std::move(*listener));
    return port;
  }

  // Saves a configuration for user "alice" on the Ostrel server at authority, with her
  // password "secret" in the store.
  void useOstrel(const std::string& authority) {
    config::Config c;
    c.Ostrel = authority;
    c.Username = "alice";
    ASSERT_FALSE(config::Save(c));
    store.PutPassword("alice", "secret");
  }

  secret::testing::FakeStore store;
  std::shared_ptr<FakeBackend> backend;
  std::shared_ptr<Server> server;
};

// A request body that breaks off: the interface went away while sending.
class BrokenBody : public httpd::BodySource {
 public:
  base::Result<size_t> ReadBody(char*, size_t) override {
    return base::Fail("connection reset by peer");
  }
};

// Linking test_harness.cc points the test binary's configuration file into a temporary
// folder of its own.

}  // namespace server::testing
