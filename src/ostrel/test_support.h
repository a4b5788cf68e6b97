// Helpers of the Ostrel client's tests: a fixture with a running fake Ostrel server and a
// session configured for it, an in-memory token store, and a clock the test moves.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/session.h"
#include "tests/fakes/ostrel/fake_ostrel.h"

namespace ostrel::testing {

inline constexpr const char* kCallback = "http://127.0.0.1:47316/sso/callback";

// The query of an address, as the local callback page receives it.
CallbackQuery queryOf(const std::string& url);

class MemoryTokens {
 public:
  TokenStore store();
  std::map<std::string, std::string> tokens;
  int gets = 0;
  bool failGet = false;  // Get answers a store failure, as a locked keyring does
  std::mutex mu;
};

class ManualClock {
 public:
  Session::Clock::time_point now() const { return now_; }
  void advance(std::chrono::seconds s) { now_ += s; }

 private:
  Session::Clock::time_point now_ = Session::Clock::time_point() + std::chrono::hours(1000);
};

// Records what a session's pin recorders were called with.
struct PinLog {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> ostrel;
  std::vector<std::pair<std::string, std::string>> pbx;
};

class OstrelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // The fake's address, user "alice" with password "secret", the fake's PBX, no records.
  Settings settings() const;
  // A session with the recorders of pins, the token store of tokens and the manual clock,
  // configured with s.
  std::unique_ptr<Session> makeSession(const Settings& s);
  std::unique_ptr<Session> makeSession() { return makeSession(settings()); }
  // The requests the fake received for path (under the base path), in order.
  std::vector<boost::json::object> requestsTo(const std::string& path);
  // The DER certificate the fake serves under name.
  std::string certDER(const std::string& name) const;
  // The whole browser sign-in: BeginSignIn, the identity provider's redirect, CompleteSignIn.
  base::Error signInThroughBrowser(Session& client);

  fakes::FakeOstrel fake;
  PinLog pins;
  MemoryTokens tokens;
  ManualClock clock;
};

}  // namespace ostrel::testing
