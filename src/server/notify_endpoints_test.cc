/*
 * Tests the native endpoints: notifications, opening links, raising the window, and the pending
 * open target that the status poll carries. Each test first calls an endpoint in a build without
 * that dependency, then remakes the harness with a recording fake in Deps. switches saves a config
 * the notify route reads to gate notices by kind. posted_ collects every notification handed to
 * the fake, whether it accepted it or not.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "server/test_harness.h"

namespace server {
namespace {

// One notification as the fake received it, with the target copied out of the pointer passed to
// the callback.
struct Posted {
  std::string title, body;
  std::optional<NotifyTarget> target;
};

class EndpointTest : public ::testing::Test {
 protected:
  httpd::Recorder call(const std::string& method, const std::string& path, const std::string& body = "") {
    return h_.call(method, path, body);
  }
  // accept is what the fake returns; false makes the route answer shown:false with reason failed.
  void notifier(bool accept) {
    h_.remake([this, accept](Deps& d) {
      d.notify = [this, accept](const std::string& title, const std::string& body,
                                const NotifyTarget* target) {
        posted_.push_back({title, body, target ? std::optional(*target) : std::nullopt});
        return accept;
      };
    });
  }
  // Saves the switches to the config store the route reads. ASSERT_FALSE fails the test when Save
  // returns an error.
  void switches(bool chatOff, bool calendarOff, bool ostrelOff) {
    config::Config c;
    c.NotifyChatOff = chatOff;
    c.NotifyCalendarOff = calendarOff;
    c.NotifyOstrelOff = ostrelOff;
    ASSERT_FALSE(config::Save(c));
  }

  testing::Harness h_;
  // A reference to the harness member, so after remake replaces the server it still names the
  // current one.
  std::shared_ptr<Server>& server_ = h_.server;
  std::vector<Posted> posted_;
};

TEST_F(EndpointTest, NotifyRefusals) {
  EXPECT_EQ(call("POST", "/api/notify", R"({"title":"x"})").Body(),
            "{\"error\":\"this build cannot show notifications\"}\n");
  notifier(true);
  switches(false, false, false);
  // An id of 513 bytes is too long, as is an at value of 65 characters. A title padded with 8200
  // spaces makes the whole body invalid rather than being cut.
  const std::string id513(513, 'i');
  struct Case {
    const char* method;
    std::string body;
    unsigned status;
    const char* error;
  } cases[] = {
      {"GET", "", 405, "POST required"},
      {"POST", "", 400, "invalid request body"},
      {"POST", "{\"title\":\"x\"" + std::string(8200, ' ') + "}", 400, "invalid request body"},
      {"POST", R"({"title":"  "})", 400, "a notification needs a title"},
      {"POST", R"({"title":"t","target":{"view":"notes","id":"n"}})", 400,
       "a notification target names a view this client does not have"},
      {"POST", R"({"title":"t","target":{"view":"chat","id":")" + id513 + "\"}}", 400,
       "the notification target is too long"},
      {"POST", R"({"title":"t","target":{"view":"calendar","id":"e","at":")" + std::string(65, '1') + "\"}}",
       400, "the notification target is too long"},
  };
  for (const auto& c : cases) {
    auto rec = call(c.method, "/api/notify", c.body);
    EXPECT_EQ(rec.Status(), c.status) << c.body.substr(0, 80);
    EXPECT_EQ(rec.Body(), std::string("{\"error\":\"") + c.error + "\"}\n") << c.body.substr(0, 80);
  }
  EXPECT_TRUE(posted_.empty());
}

TEST_F(EndpointTest, NotifyGatesAndCuts) {
  notifier(true);
  switches(/*chatOff=*/true, /*calendarOff=*/false, /*ostrelOff=*/false);
  struct Case {
    std::string body;
    const char* reply;
  } cases[] = {
      {R"({"title":"Meeting","target":{"view":" calendar ","id":"e1","at":"2026"}})", R"({"shown":true})"},
      {R"({"title":"Hi","target":{"view":"chat","id":"!room"}})", R"({"shown":false,"reason":"off"})"},
      {R"({"title":"Plain","body":" text "})", R"({"shown":true})"},
      {R"({"title":"Link","target":{"view":"notifications","id":"/x"}})", R"({"shown":true})"},
  };
  for (const auto& c : cases) {
    auto rec = call("POST", "/api/notify", c.body);
    EXPECT_EQ(rec.Status(), 202u);
    EXPECT_EQ(rec.Body(), std::string(c.reply) + "\n") << c.body;
  }
  // Three of the four notices reach the notifier, and the plain notice's body arrives trimmed to
  // text.
  ASSERT_EQ(posted_.size(), 3u);
  EXPECT_EQ(posted_[0].target, (NotifyTarget{"calendar", "e1", "2026"}));
  EXPECT_EQ(posted_[1].body, "text");
  EXPECT_FALSE(posted_[1].target);

  // With calendar also switched off, even a notice without a target is refused.
  switches(true, true, false);
  EXPECT_EQ(call("POST", "/api/notify", R"({"title":"Plain"})").Body(), "{\"shown\":false,\"reason\":\"off\"}\n");

  // 399 bytes, then a two-byte character across byte 400: cut before it.
  std::string title = std::string(399, 'a') + "\xc3\xa8";
  notifier(false);
  switches(false, false, false);
  // The cut drops the whole two-byte character and leaves 399 bytes, and the refusing notifier
  // gives reason failed.
  EXPECT_EQ(call("POST", "/api/notify", "{\"title\":\"" + title + "\"}").Body(),
            "{\"shown\":false,\"reason\":\"failed\"}\n");
  EXPECT_EQ(posted_.back().title, std::string(399, 'a'));
  // A title of 401 bytes is cut to its first 400.
  std::string exact(400, 'b');
  call("POST", "/api/notify", "{\"title\":\"" + exact + "x\"}");
  EXPECT_EQ(posted_.back().title, exact);
}

TEST_F(EndpointTest, OpenURL) {
  EXPECT_EQ(call("POST", "/api/open-url", R"({"url":"https://example.com"})").Body(),
            "{\"error\":\"this build cannot open links\"}\n");
  std::vector<std::string> opened;
  bool fail = false;
  h_.remake([&](Deps& d) {
    d.openURL = [&](const std::string& url) {
      opened.push_back(url);
      return fail ? base::Error("no browser") : base::Error();
    };
  });
  // The scheme check ignores case, and the address is passed on unchanged.
  auto ok = call("POST", "/api/open-url", R"({"url":"HTTPS://example.com/a?b"})");
  EXPECT_EQ(ok.Status(), 202u);
  EXPECT_EQ(ok.Body(), "{\"opened\":true}\n");
  EXPECT_EQ(opened, std::vector<std::string>{"HTTPS://example.com/a?b"});

  // Other schemes are refused before the opener is called.
  auto bad = call("POST", "/api/open-url", R"({"url":"file:///etc/passwd"})");
  EXPECT_EQ(bad.Status(), 400u);
  EXPECT_EQ(bad.Body(), "{\"error\":\"only http, https and mailto addresses are opened\"}\n");
  EXPECT_EQ(call("POST", "/api/open-url", "nope").Body(), "{\"error\":\"invalid request body\"}\n");
  EXPECT_EQ(call("GET", "/api/open-url").Status(), 405u);
  fail = true;
  // An opener error becomes 500 with a fixed text, not the opener's own message.
  auto broken = call("POST", "/api/open-url", R"({"url":"https://example.com"})");
  EXPECT_EQ(broken.Status(), 500u);
  EXPECT_EQ(broken.Body(), "{\"error\":\"the browser could not be started\"}\n");
}

TEST_F(EndpointTest, ShowWindowAndPendingTarget) {
  EXPECT_EQ(call("POST", "/api/window/show").Body(), "{\"error\":\"this build has no window to raise\"}\n");
  int raised = 0;
  h_.remake([&](Deps& d) { d.raiseWindow = [&] { ++raised; }; });
  struct Case {
    std::string body;
    unsigned status;
  } cases[] = {
      {"", 202},
      {"  \n", 202},
      {R"({"view":"","id":""})", 202},
      {R"({"view":"chat","id":"x"})", 400},
      {R"({"view":"notes","id":""})", 400},
      {R"({"view":"notes","id":"n","at":"1"})", 400},
      {"{bad", 400},
  };
  for (const auto& c : cases) {
    auto rec = call("POST", "/api/window/show", c.body);
    EXPECT_EQ(rec.Status(), c.status) << c.body;
    EXPECT_EQ(rec.Body(), c.status == 202 ? "{\"raised\":true}\n" : "{\"error\":\"invalid target\"}\n");
  }
  // Only the three accepted bodies raised the window; the refused ones did not.
  EXPECT_EQ(raised, 3);
  EXPECT_EQ(call("POST", "/api/window/show", R"({"view":"notes","id":"/n/1"})").Status(), 202u);
  EXPECT_EQ(raised, 4);
  // The target waits for exactly one status poll.
  EXPECT_NE(call("GET", "/api/status").Body().find(R"(,"open":{"view":"notes","id":"/n/1"}})"),
            std::string::npos);
  // The second poll no longer carries the target.
  EXPECT_EQ(call("GET", "/api/status").Body().find("\"open\""), std::string::npos);
}

TEST_F(EndpointTest, ClickedTargetsReachTheNextPollOnly) {
  // A null target is accepted and leaves nothing pending.
  server_->OpenTarget(nullptr);
  NotifyTarget link{"notifications", "https://ostrel.example/x", ""};
  server_->OpenTarget(&link);
  EXPECT_EQ(call("GET", "/api/status").Body().find("\"open\""), std::string::npos)
      << "a clicked Ostrel notification never reaches the interface";
  NotifyTarget first{"chat", "!a", ""}, second{"calendar", "/e", "20261216T090000Z"};
  // Only the last target set before a poll is shown.
  server_->OpenTarget(&first);
  server_->OpenTarget(&second);
  EXPECT_NE(call("GET", "/api/status").Body().find(
                R"("open":{"view":"calendar","id":"/e","at":"20261216T090000Z"})"),
            std::string::npos)
      << "the newer target replaces the older";
}

}  // namespace
}  // namespace server
