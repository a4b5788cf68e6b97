/*
 * Tests the mail compose route through the harness: refusals while upstream is unreachable, a body
 * source that breaks, and a fake upstream whose answers are passed on. form builds a multipart
 * body with boundary XB from name/value pairs.
 */
#include <gtest/gtest.h>

#include "ostrel/mail_draft.h"
#include "server/test_harness.h"
#include "tests/fakes/ostrel/fake_ostrel.h"

namespace server {
namespace {

constexpr char kFormType[] = "multipart/form-data; boundary=XB";

// Pairs are taken two at a time, and an odd trailing name is dropped. Each part ends in CRLF, and
// the body closes with --XB--.
std::string form(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    out += "--XB\r\nContent-Disposition: form-data; name=\"" + fields[i] + "\"\r\n\r\n" + fields[i + 1] + "\r\n";
  }
  return out + "--XB--\r\n";
}

// A form with action draft and a message, which the route accepts as a new draft.
const std::string kDraft = form({"action", "draft", "message", R"({"subject":"hi"})"});

class MailEndpoint : public ::testing::Test {
 protected:
  httpd::Recorder call(const std::string& method, const std::string& contentType,
                       const std::string& body, httpd::BodySource* source = nullptr) {
    boost::beast::http::fields f;
    if (!contentType.empty()) f.set("Content-Type", contentType);
    // An empty type sends no Content-Type header at all.
    return h_.call(method, "/api/mail/compose", body, f, source);
  }

  testing::Harness h_;
};

TEST_F(MailEndpoint, Refusals) {
  // Port 1 on loopback refuses at once, so nothing leaves this machine.
  h_.useOstrel("127.0.0.1:1");
  // A body of exactly kDraftLimit bytes is read in full, then refused with 400 because it is JSON,
  // not a form. One byte more gives 413 before any parsing.
  std::string atCap(ostrel::kDraftLimit, 'x');
  struct Case {
    const char* what;
    const char* method;
    std::string contentType;
    std::string body;
    unsigned status;
    const char* error;
  } cases[] = {
      {"GET", "GET", "", "", 405, "methodNotAllowed"},
      {"PUT", "PUT", kFormType, kDraft, 405, "methodNotAllowed"},
      {"a body at the cap is read", "POST", "application/json", atCap, 400, "badRequest"},
      {"a body over the cap", "POST", kFormType, atCap + "x", 413, "tooLarge"},
      {"not a new draft", "POST", kFormType, form({"action", "draft"}), 400, "badRequest"},
      {"not a form", "POST", "text/plain", kDraft, 400, "badRequest"},
      {"the server cannot be reached", "POST", kFormType, kDraft, 502, "unreachable"},
  };
  for (const auto& c : cases) {
    auto rec = call(c.method, c.contentType, c.body);
    EXPECT_EQ(rec.Status(), c.status) << c.what;
    EXPECT_EQ(rec.Body(), std::string(R"({"error":")") + c.error + "\"}\n") << c.what;
  }
}

// A read failure other than too-large maps to 400.
TEST_F(MailEndpoint, ABodyThatBreaksOffIsABadRequest) {
  testing::BrokenBody broken;
  auto rec = call("POST", kFormType, "", &broken);
  EXPECT_EQ(rec.Status(), 400u);
  EXPECT_EQ(rec.Body(), "{\"error\":\"badRequest\"}\n");
}

TEST_F(MailEndpoint, TheComposersAnswerIsPassedOn) {
  fakes::FakeOstrel fake;
  ASSERT_FALSE(fake.startError()) << fake.startError().Text();
  h_.useOstrel(fake.ostrelAuthority());

  auto rec = call("POST", kFormType, kDraft);
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.Body(), R"({"ok":true,"draftId":"draft-1"})");
  EXPECT_EQ(rec.HeaderValue("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(rec.HeaderValue("Cache-Control"), "no-store");
  EXPECT_EQ(rec.HeaderValue("X-Content-Type-Options"), "nosniff");
  // The fake's control endpoint lists one stored draft, which shows that the upload reached it.
  ASSERT_EQ(fake.control("GET", "/drafts").as_array().size(), 1u);

  // An upstream 409 and its own body are passed on unchanged.
  fake.setModes(R"({"mail":{"status":409,"body":"{\"ok\":false}"}})");
  rec = call("POST", kFormType, kDraft);
  EXPECT_EQ(rec.Status(), 409u);
  EXPECT_EQ(rec.Body(), R"({"ok":false})");

  // An oversize answer comes back as 502 unreachable, the route's answer for any error that is
  // neither too-large nor not-a-new-draft.
  fake.setModes(R"({"mail":{"status":200,"oversize":true}})");
  rec = call("POST", kFormType, kDraft);
  EXPECT_EQ(rec.Status(), 502u) << "an answer over 4 MiB is not passed on cut";
  EXPECT_EQ(rec.Body(), "{\"error\":\"unreachable\"}\n");
}

}  // namespace
}  // namespace server
