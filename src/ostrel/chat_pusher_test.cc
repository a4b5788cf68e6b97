/*
 * Checks pusherAllowed against bodies built around one accepted app_id and pushkey fragment, and
 * checks that the build's gateway setting has an https notify shape.
 */
#include "ostrel/chat_pusher.h"

#include <string>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

constexpr std::string_view kGateway = "https://push.example/_matrix/push/v1/notify";

TEST(ChatPusher, OnlyTheAppsPusherWithTheOwnGateway) {
  // The pushkey uses all four punctuation characters pushkeyAllowed admits, and this fragment is
  // spliced into most bodies below.
  const std::string app = R"("app_id":"it.tesvan.nuvro.client.android","pushkey":"fcm:Ab-1_.z")";
  // Equal to kGateway, with exactly the two members httpDataAllowed requires.
  const std::string data = R"("data":{"url":"https://push.example/_matrix/push/v1/notify","format":"event_id_only"})";
  struct Case {
    std::string body;
    bool allowed;
  } cases[] = {
      {"{" + app + R"(,"kind":"http",)" + data + R"(,"lang":"en","app_display_name":"N"})", true},
      {"{" + app + R"(,"kind":null})", true},
      {"{" + app + R"(,"kind":null,"data":{"url":"https://evil.example/"}})", true},
      {"{" + app + R"(,"kind":"email",)" + data + "}", false},
      {"{" + app + R"(,"kind":"http"})", false},
      {"{" + app + "," + data + "}", false},
      {"{" + app + R"(,"kind":"http","data":{"url":"https://evil.example/_matrix/push/v1/notify","format":"event_id_only"}})", false},
      {"{" + app + R"(,"kind":"http","data":{"url":"https://push.example/_matrix/push/v1/notify","format":"full"}})", false},
      {"{" + app + R"(,"kind":"http","data":{"url":"https://push.example/_matrix/push/v1/notify","format":"event_id_only","x":1}})", false},
      {"{" + app + R"(,"Kind":null})", false},
      {R"({"app_id":"it.tesvan.nuvro.client.ios","pushkey":"k","kind":null})", false},
      {R"({"app_id":"it.tesvan.nuvro.client.android","pushkey":"k/1","kind":null})", false},
      {R"({"app_id":"it.tesvan.nuvro.client.android","pushkey":"","kind":null})", false},
      {R"({"app_id":"it.tesvan.nuvro.client.android","pushkey":7,"kind":null})", false},
      {R"({"app_id":"it.tesvan.nuvro.client.android","pushkey":")" + std::string(512, 'k') + R"(","kind":null})", true},
      {R"({"app_id":"it.tesvan.nuvro.client.android","pushkey":")" + std::string(513, 'k') + R"(","kind":null})", false},
      {"[]", false},
      {"", false},
      {"{" + app + R"(,"kind":null)", false},
  };
  // On failure each case prints its body. The null-kind case with a foreign data url passes
  // because data is not read for a null kind, the extra "x" member breaks the two-member rule, 512
  // 'k' characters pass and 513 fail, and the empty and truncated bodies fail to parse.
  for (const auto& c : cases) EXPECT_EQ(pusherAllowed(c.body, kGateway), c.allowed) << c.body;
}

TEST(ChatPusher, TheBuildsGatewayIsAnHttpsNotifyAddress) {
  EXPECT_TRUE(kPushGatewayNotifyURL.starts_with("https://"));
  EXPECT_TRUE(kPushGatewayNotifyURL.ends_with("/_matrix/push/v1/notify"));
}

}  // namespace
}  // namespace ostrel
