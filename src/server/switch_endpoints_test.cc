/*
 * Tests the notification and autostart endpoints through the harness, checking both the answers
 * and the files they leave behind: the configuration file for the notification switches and the
 * desktop entry under XDG_CONFIG_HOME for autostart. Each test begins with no configuration file,
 * and remake swaps in dependencies such as a window or a replacement autostart to reach the other
 * branches.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/file.h"
#include "config/config.h"
#include "server/test_harness.h"

namespace server {
namespace {

class SwitchEndpointTest : public ::testing::Test {
 protected:
  testing::Harness h_;
};

TEST_F(SwitchEndpointTest, NotificationsChangeOnlyTheSwitchesNamed) {
  auto created = h_.call("POST", "/api/notifications", R"({"chat":false})");
  EXPECT_EQ(created.Status(), 202u);
  // All three switches are reported even though only chat was named; the unnamed ones read as on.
  EXPECT_EQ(created.Body(), "{\"chat\":false,\"calendar\":true,\"ostrel\":true}\n");
  EXPECT_EQ(base::ReadFile(config::FilePath()).value_or(""),
            "{\n  \"ostrel\": \"\",\n  \"username\": \"\",\n  \"notifyChatOff\": true\n}\n")
      << "a missing file is created with the switch that is off";

  // The expected body shows that "Calendar" with a capital letter still turns calendar off, that
  // null leaves ostrel unchanged and that the unknown "other" is ignored.
  auto more =
      h_.call("POST", "/api/notifications", R"({"Calendar":false,"ostrel":null,"other":1})");
  EXPECT_EQ(more.Body(), "{\"chat\":false,\"calendar\":false,\"ostrel\":true}\n");
  auto back = h_.call("POST", "/api/notifications", R"({"chat":true})");
  EXPECT_EQ(back.Body(), "{\"chat\":true,\"calendar\":false,\"ostrel\":true}\n");
}

TEST_F(SwitchEndpointTest, NotificationRefusals) {
  struct Case {
    const char* method;
    std::string body;
    unsigned status;
    std::string error;
  } cases[] = {
      {"GET", "", 405, "POST required"},
      {"POST", "", 400, "invalid request body"},
      {"POST", R"({"chat":"no"})", 400, "invalid request body"},
      {"POST", R"({"chat":false,"pad":")" + std::string(8192, 'x') + "\"}", 400,
       "invalid request body"},
  };
  for (const auto& c : cases) {
    auto rec = h_.call(c.method, "/api/notifications", c.body);
    EXPECT_EQ(rec.Status(), c.status) << c.body.substr(0, 40);
    EXPECT_EQ(rec.Body(), "{\"error\":\"" + c.error + "\"}\n") << c.body.substr(0, 40);
  }
  // None of the refused requests created the configuration file.
  EXPECT_FALSE(std::filesystem::exists(config::FilePath()));

  // A directory at the configuration path makes the read fail with the OS message; it is removed
  // right after the call so the harness's next start is clean.
  std::filesystem::create_directories(config::FilePath());
  auto unreadable = h_.call("POST", "/api/notifications", R"({"chat":false})");
  std::filesystem::remove_all(config::FilePath());
  EXPECT_EQ(unreadable.Status(), 500u);
  EXPECT_EQ(unreadable.Body(), "{\"error\":\"could not read the profile: read " +
                                   config::FilePath() + ": is a directory\"}\n");
}

// Without a raiseWindow dependency the build counts as headless, so enabling is refused with 409.
TEST_F(SwitchEndpointTest, AutostartNeedsAWindow) {
  auto headless = h_.call("POST", "/api/autostart", R"({"enabled":true})");
  EXPECT_EQ(headless.Status(), 409u);
  EXPECT_EQ(headless.Body(), "{\"error\":\"this build cannot start itself at sign-in\"}\n");
  EXPECT_EQ(h_.call("GET", "/api/autostart").Status(), 405u);

  // Once there is a window, the autostart writes its entry under XDG_CONFIG_HOME, which the
  // harness's global environment points at a temporary folder.
  h_.remake([](Deps& d) { d.raiseWindow = [] {}; });
  const std::string entry =
      std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/it.tesvan.nuvro.client.desktop";
  auto on = h_.call("POST", "/api/autostart", R"({"enabled":true})");
  EXPECT_EQ(on.Status(), 202u);
  EXPECT_EQ(on.Body(), "{\"autostart\":true}\n");
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_NE(
      h_.call("GET", "/api/config").Body().find(R"("autostart":true,"autostartSupported":true)"),
      std::string::npos);
  // An empty object turns autostart off, so a missing "enabled" counts as false, and the entry is
  // removed.
  EXPECT_EQ(h_.call("POST", "/api/autostart", "{}").Body(), "{\"autostart\":false}\n");
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(h_.call("POST", "/api/autostart", "[").Status(), 400u);

  h_.remake([](Deps& d) {
    d.raiseWindow = [] {};
    // With a replacement autostart whose first function returns false, enabling is refused with
    // 409, just as in a headless build.
    d.autostart = {[] { return false; }, [] { return false; }, [](bool) { return base::Error(); }};
  });
  EXPECT_EQ(h_.call("POST", "/api/autostart", R"({"enabled":true})").Status(), 409u)
      << "a system without a place for the entry cannot either";
  h_.remake([](Deps& d) {
    d.raiseWindow = [] {};
    // Here the first function returns true but the setter fails, so the answer is 500 with the
    // setter's error text.
    d.autostart = {[] { return true; }, [] { return false; },
                   [](bool) { return base::Error("mkdir /x: read-only file system"); }};
  });
  auto failed = h_.call("POST", "/api/autostart", R"({"enabled":true})");
  EXPECT_EQ(failed.Status(), 500u);
  EXPECT_EQ(failed.Body(), "{\"error\":\"mkdir /x: read-only file system\"}\n");
}

}  // namespace
}  // namespace server
