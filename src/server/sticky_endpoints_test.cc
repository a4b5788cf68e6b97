/*
 * Tests the sticky routes through a harness using recording hosts. TestHost writes each call it
 * receives into a locked list and answers with settable values; FullHost adds every optional
 * interface. The tests compare both the replies and the exact calls that reached the host. The
 * account shown by the list route is checked through a saved configuration and through AccountOf.
 */
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "server/sticky.h"
#include "server/sticky_routes.h"
#include "server/test_harness.h"

namespace server {
namespace {

// Error replies are a JSON object with one error member followed by a newline.
std::string errorBody(const std::string& code) { return "{\"error\":\"" + code + "\"}\n"; }

// A host that records what it is asked and answers as set.
class TestHost : public StickyHost {
 public:
  bool Ready() override { return ready; }
  StickyNotes List() override { return list; }
  base::Error Open(const std::string& note, const std::string& collection) override {
    record("open " + note + " " + collection);
    return openError;
  }
  bool Close(const std::string& note) override {
    record("close " + note);
    return answer;
  }
  bool Paint(const std::string& note, const std::string& color) override {
    record("paint " + note + " " + color);
    return answer;
  }
  bool Flushed(const std::string& note, bool saved) override {
    record("flushed " + note + (saved ? " saved" : " unsaved"));
    return answer;
  }

  // Returns a copy taken under the mutex, since the host can be called from several request tasks
  // at once.
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  bool ready = true;
  bool answer = true;
  base::Error openError;
  StickyNotes list;

 protected:
  void record(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }

 private:
  std::mutex mu_;
  std::vector<std::string> calls_;
};

// A host that offers every optional interface.
class FullHost : public TestHost, public StickyFlushRequests, public StickyMover, public StickyOrdinary {
 public:
  bool FlushedRequest(const std::string& note, bool saved, uint64_t request) override {
    record("request " + note + (saved ? " saved " : " unsaved ") + std::to_string(request));
    return answer;
  }
  bool Drag(const std::string& note) override {
    record("drag " + note);
    return answer;
  }
  bool Ordinary() override { return true; }
};

const char* const kRoutes[] = {"list", "open", "close", "paint", "flushed", "drag"};

// Only list is read with GET; every other route needs POST.
std::string method(std::string_view route) { return route == "list" ? "GET" : "POST"; }

TEST(StickyEndpoints, WithoutAReadyHostEveryRouteIsUnsupported) {
  auto notReady = std::make_shared<TestHost>();
  notReady->ready = false;
  // Both a null host and one that is not ready must refuse, for each route in turn.
  for (std::shared_ptr<StickyHost> host : {std::shared_ptr<StickyHost>(), std::shared_ptr<StickyHost>(notReady)}) {
    testing::Harness h([&](Deps& d) { d.stickies = host; });
    for (std::string route : kRoutes) {
      auto rec = h.call(method(route), "/api/sticky/" + route, R"({"note":"n"})");
      EXPECT_EQ(rec.Status(), 409u) << route;
      EXPECT_EQ(rec.Body(), errorBody("stickyUnsupported")) << route;
    }
  }
  // The guard refuses before any handler runs, so the not-ready host receives no call at all.
  EXPECT_TRUE(notReady->calls().empty());
}

TEST(StickyEndpoints, TheMethodComesBeforeTheHost) {
  // This harness sets no host, so a 409 here would show that the host was checked before the
  // method.
  testing::Harness h;
  auto list = h.call("POST", "/api/sticky/list");
  EXPECT_EQ(list.Status(), 405u);
  EXPECT_EQ(list.Body(), errorBody("GET required"));
  auto open = h.call("GET", "/api/sticky/open");
  EXPECT_EQ(open.Status(), 405u);
  EXPECT_EQ(open.Body(), errorBody("POST required"));
}

class StickyHostTest : public ::testing::Test {
 protected:
  std::shared_ptr<FullHost> full = std::make_shared<FullHost>();
  std::shared_ptr<TestHost> plain = std::make_shared<TestHost>();
  // plain offers none of the optional interfaces and full offers them all, so the same request can
  // be compared on both.
  testing::Harness h{[this](Deps& d) { d.stickies = plain; }};
  testing::Harness hFull{[this](Deps& d) { d.stickies = full; }};
};

TEST_F(StickyHostTest, ListsTheNotesAndTheAccount) {
  auto empty = h.call("GET", "/api/sticky/list");
  EXPECT_EQ(empty.Status(), 200u);
  // Without the StickyOrdinary interface the reply has no ordinary member, and the account is
  // empty.
  EXPECT_EQ(empty.Body(), R"({"notes":[],"limit":0,"account":""})" "\n");

  config::Config c;
  c.Ostrel = "https://GW.Example.com/nuvro";
  c.Username = "  Alice ";
  ASSERT_FALSE(config::Save(c));
  full->list = {{{"/n/1", "/c/"}, {"/n/2", "/c/"}}, 12};
  auto rec = hFull.call("GET", "/api/sticky/list");
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.Body(),
            R"({"notes":[{"note":"/n/1","collection":"/c/"},{"note":"/n/2","collection":"/c/"}],)"
            R"("limit":12,"account":"alice@gw.example.com:443","ordinary":true})" "\n");
}

TEST_F(StickyHostTest, RefusesBadRequests) {
  // A note of 513 characters is too long to be accepted.
  std::string longNote(513, 'n');
  // Each case breaks one rule. The body is not JSON, or a field is missing or not a string. The
  // note is too long or holds U+0085 or U+FFFD, or the collection holds a newline. The colour is
  // not # followed by six hex digits. saved is missing or not a boolean, request is negative, or
  // the note is empty.
  struct Case {
    std::string route, body;
  } cases[] = {
      {"open", "not json"},
      {"open", R"({"collection":"/c/"})"},
      {"close", R"({"note":")" + longNote + R"("})"},
      {"close", R"({"note":"a\u0085b"})"},
      {"close", R"({"note":"a\ufffdb"})"},
      {"close", R"({"note":7})"},
      {"open", R"({"note":"/n/1","collection":"/c/\n"})"},
      {"open", R"({"note":"/n/1"})"},
      {"paint", R"({"note":"/n/1","color":"#abc"})"},
      {"paint", R"({"note":"/n/1","color":"aabbcc"})"},
      {"paint", R"({"note":"/n/1","color":"#aabbcg"})"},
      {"flushed", R"({"note":"/n/1"})"},
      {"flushed", R"({"note":"/n/1","saved":"yes"})"},
      {"flushed", R"({"note":"/n/1","saved":true,"request":-1})"},
      {"drag", R"({"note":""})"},
  };
  for (const auto& c : cases) {
    auto rec = h.call("POST", "/api/sticky/" + c.route, c.body);
    EXPECT_EQ(rec.Status(), 400u) << c.route << " " << c.body;
    EXPECT_EQ(rec.Body(), errorBody("badRequest")) << c.route << " " << c.body;
  }
  // No refused request reaches the host.
  EXPECT_TRUE(plain->calls().empty());

  // A body past 8192 bytes is cut, so it no longer decodes.
  std::string padded = R"({"note":"/n/1","pad":")" + std::string(8200, 'x') + R"("})";
  EXPECT_EQ(h.call("POST", "/api/sticky/close", padded).Status(), 400u);
}

TEST_F(StickyHostTest, PassesEachRequestToTheHost) {
  // Keys match regardless of case ("NOTE"), and the colour reaches the host lower-cased. Drag on a
  // host without StickyMover answers 409 and records nothing.
  struct Case {
    std::string route, body;
    unsigned status;
    std::string reply, call;
  } cases[] = {
      {"open", R"({"note":"/n/1","collection":"/c/"})", 200, R"({"open":true})" "\n", "open /n/1 /c/"},
      {"close", R"({"NOTE":"/n/1"})", 200, R"({"closed":true})" "\n", "close /n/1"},
      {"paint", R"({"note":"/n/1","color":"#AABBCC"})", 200, R"({"painted":true})" "\n", "paint /n/1 #aabbcc"},
      {"flushed", R"({"note":"/n/1","saved":false})", 200, R"({"heard":true})" "\n", "flushed /n/1 unsaved"},
      {"drag", R"({"note":"/n/1"})", 409, errorBody("stickyUnsupported"), ""},
  };
  for (const auto& c : cases) {
    auto rec = h.call("POST", "/api/sticky/" + c.route, c.body);
    EXPECT_EQ(rec.Status(), c.status) << c.route;
    EXPECT_EQ(rec.Body(), c.reply) << c.route;
  }
  EXPECT_EQ(plain->calls(), (std::vector<std::string>{"open /n/1 /c/", "close /n/1",
                                                      "paint /n/1 #aabbcc", "flushed /n/1 unsaved"}));

  // The host's refusals.
  plain->answer = false;
  // A refused close is still a 200 reply with closed false, while a refused paint or flushed
  // answers 404 notFound.
  EXPECT_EQ(h.call("POST", "/api/sticky/close", R"({"note":"/n/1"})").Body(), R"({"closed":false})" "\n");
  auto paint = h.call("POST", "/api/sticky/paint", R"({"note":"/n/1","color":"#aabbcc"})");
  EXPECT_EQ(paint.Status(), 404u);
  EXPECT_EQ(paint.Body(), errorBody("notFound"));
  auto flushed = h.call("POST", "/api/sticky/flushed", R"({"note":"/n/1","saved":false})");
  EXPECT_EQ(flushed.Status(), 404u);
  EXPECT_EQ(flushed.Body(), errorBody("notFound"));
  // kStickyLimit maps to 409 stickyLimit; any other open error maps to 500 stickyFailed.
  plain->openError = kStickyLimit;
  auto full = h.call("POST", "/api/sticky/open", R"({"note":"/n/1","collection":"/c/"})");
  EXPECT_EQ(full.Status(), 409u);
  EXPECT_EQ(full.Body(), errorBody("stickyLimit"));
  plain->openError = base::Error("the window could not be made");
  auto failed = h.call("POST", "/api/sticky/open", R"({"note":"/n/1","collection":"/c/"})");
  EXPECT_EQ(failed.Status(), 500u);
  EXPECT_EQ(failed.Body(), errorBody("stickyFailed"));
}

TEST_F(StickyHostTest, UsesTheOptionalInterfaces) {
  // The largest uint64 request number, 18446744073709551615, is accepted, and a numbered flush
  // goes to FlushedRequest rather than to Flushed.
  EXPECT_EQ(hFull.call("POST", "/api/sticky/flushed", R"({"note":"/n/1","saved":true,"request":18446744073709551615})").Body(),
            R"({"heard":true})" "\n");
  EXPECT_EQ(hFull.call("POST", "/api/sticky/drag", R"({"note":"/n/1"})").Body(), R"({"moving":true})" "\n");
  full->answer = false;
  EXPECT_EQ(hFull.call("POST", "/api/sticky/drag", R"({"note":"/n/1"})").Body(), R"({"moving":false})" "\n");
  // The recorded calls show that drag reached the host under both answers.
  EXPECT_EQ(full->calls(), (std::vector<std::string>{"request /n/1 saved 18446744073709551615",
                                                     "drag /n/1", "drag /n/1"}));
}

TEST(AccountOf, JoinsTheTrimmedLowerCaseNames) {
  EXPECT_EQ(AccountOf(" GW.Example.com:443 ", "  Alice "), "alice@gw.example.com:443");
  // Two empty names give an empty account, but an empty user name with an authority still gives
  // "@" followed by the authority.
  EXPECT_EQ(AccountOf("", ""), "");
  EXPECT_EQ(AccountOf("gw:443", ""), "@gw:443");
}

}  // namespace
}  // namespace server
