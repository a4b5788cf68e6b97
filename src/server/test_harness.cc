#include "server/test_harness.h"

#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace server::testing {
namespace {

class ConfigHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/nuvro-server-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 private:
  std::string dir_;
};

// The configuration path is fixed at first use, so it is set before any test runs.
const auto* const kConfigHome = ::testing::AddGlobalTestEnvironment(new ConfigHome);

}  // namespace
}  // namespace server::testing
