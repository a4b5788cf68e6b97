/*
 * Tests the draft check and the draft upload. Helpers build raw multipart/form-data bodies with
 * boundary XB from parts written as a browser would send them. checkedDraft is tested for each
 * refusal and its wording, for its size limit, and for the form it rebuilds, and attachmentType
 * for reducing a header to a media type. MailDraft is run against the fake to check what the
 * composer receives, how its answer passes on, the answer limit, and that a refused draft sends
 * nothing.
 */
#include "ostrel/mail_draft.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include "base/multipart.h"
#include "base/strings.h"
#include "ostrel/draft_form.h"
#include "ostrel/errors.h"
#include "ostrel/test_support.h"

namespace ostrel {
namespace {

// The boundary that form() writes. The rebuilt form must carry a different one.
constexpr std::string_view kFormType = "multipart/form-data; boundary=XB";

// One part as a browser would send it: its header lines and its bytes.
struct RawPart {
  std::string headers;
  std::string body;
};

// The name is quoted, and there is no Content-Type line, as for a plain text field.
RawPart field(const std::string& name, const std::string& value) {
  return {"Content-Disposition: form-data; name=\"" + name + "\"\r\n", value};
}
RawPart action() { return field("action", "draft"); }
RawPart message(const std::string& json = "{}") { return field("message", json); }
// A Content-Type line is added only when a type is given, so an empty type exercises the default.
RawPart file(const std::string& fileName, const std::string& bytes, const std::string& type = "") {
  return {"Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n" +
              (type.empty() ? "" : "Content-Type: " + type + "\r\n"),
          bytes};
}

// A browser sends a name with a line feed encoded: here a"b\c, a line feed, a carriage
// return and d.txt.
RawPart fileWithLineBreaks() {
  // The upload test expects the rebuilt filename to lose the control characters and to escape the
  // quote and the backslash inside quotes.
  return {"Content-Disposition: form-data; name=file; filename*=UTF-8''a%22b%5Cc%0A%0Dd.txt\r\n"
          "Content-Type: Text/Plain; charset=utf-8\r\n",
          "x"};
}

std::string form(const std::vector<RawPart>& parts) {
  std::string out;
  // Each part is a delimiter line, its header lines, a blank line, its bytes and a CRLF. The
  // closing delimiter then ends the body.
  for (const RawPart& p : parts) out += "--XB\r\n" + p.headers + "\r\n" + p.body + "\r\n";
  return out + "--XB--\r\n";
}

std::vector<RawPart> withFiles(size_t n) {
  // The action, the message, and n one-byte files. 50 files pass and 51 are refused.
  std::vector<RawPart> parts{action(), message()};
  for (size_t i = 0; i < n; ++i) parts.push_back(file("f" + std::to_string(i) + ".txt", "x"));
  return parts;
}

TEST(CheckedDraft, TakesOnlyNewDrafts) {
  const std::string full =
      R"({"identityId":"1","to":["a@example.com"],"cc":[],"bcc":[],"subject":"s","html":"<p>",)"
      R"("format":"html","keep":[]})";
  // refusal holds only the text after the shared prefix. contentType defaults to kFormType, so
  // most cases give three members.
  struct Case {
    const char* what;
    std::string body;
    std::string refusal;  // empty: the draft passes
    std::string_view contentType = kFormType;
  } cases[] = {
      {"an empty message", form({action(), message()}), ""},
      {"every key of the composer", form({message(full), action()}), ""},
      {"keep as null", form({action(), message(R"( {"keep":null} )")}), ""},
      {"50 attachments", form(withFiles(50)), ""},
      {"51 attachments", form(withFiles(51)), "more than 50 attachments"},
      {"two actions", form({action(), action(), message()}), "one action and one message are required"},
      {"no message", form({action(), file("a.txt", "x")}), "one action and one message are required"},
      {"an action other than draft", form({field("action", "send"), message()}), "only a draft is saved"},
      {"an action with a file name", form({{"Content-Disposition: form-data; name=action; filename=a\r\n", "draft"}, message()}),
       "only a draft is saved"},
      {"a key the composer does not take", form({action(), message(R"({"attachments":[]})")}),
       "the message is not a new draft"},
      {"keep with an element", form({action(), message(R"({"keep":["1"]})")}), "the message is not a new draft"},
      {"keep that is not a list", form({action(), message(R"({"keep":{}})")}), "the message is not a new draft"},
      {"a null message", form({action(), message("null")}), "the message is not a new draft"},
      {"a message that is not JSON", form({action(), message("{")}), "the message is not a new draft"},
      {"a message with a file name", form({action(), {"Content-Disposition: form-data; name=message; filename=m\r\n", "{}"}}),
       "the message is not a new draft"},
      {"a file without a file name", form({action(), message(), field("file", "x")}), "a file needs a name"},
      {"a file with an empty file name", form({action(), message(), file("", "x")}), "a file needs a name"},
      {"a part without a name", form({action(), message(), {"Content-Type: text/plain\r\n", "x"}}),
       R"(the composer takes no part named "")"},
      {"a part of another name", form({action(), message(), field("to\tcc", "x")}),
       R"(the composer takes no part named "to\tcc")"},
      {"a malformed form", "--XB\r\n" + action().headers + "\r\ndraft", "multipart: the body ends before its closing boundary"},
      {"not multipart", form({action(), message()}), "not a multipart form", "application/json"},
      {"no boundary", form({action(), message()}), "not a multipart form", "multipart/form-data"},
      {"another multipart kind", form({action(), message()}), "not a multipart form", "multipart/mixed; boundary=XB"},
  };
  // A passing case only needs to succeed. A refused one must carry the shared prefix and match
  // kNotNewDraft.
  for (const auto& c : cases) {
    auto d = checkedDraft(c.contentType, c.body);
    if (c.refusal.empty()) {
      EXPECT_TRUE(d) << c.what << ": " << d.error().Text();
      continue;
    }
    ASSERT_FALSE(d) << c.what;
    EXPECT_EQ(d.error().Text(), "only a new draft may be saved through the client: " + c.refusal) << c.what;
    EXPECT_TRUE(d.error().Is(kNotNewDraft)) << c.what;
  }
}

TEST(CheckedDraft, SizeLimit) {
  std::string atLimit = form({action(), message(), file("big.bin", "")});
  // Grow the attachment until the whole form is exactly at the limit.
  atLimit.insert(atLimit.size() - std::string_view("\r\n--XB--\r\n").size(),
                 kDraftLimit - atLimit.size(), 'x');
  // The filler goes before the last part's CRLF and the closing delimiter. That keeps the form
  // well formed while its size becomes exactly kDraftLimit.
  ASSERT_EQ(atLimit.size(), kDraftLimit);
  EXPECT_TRUE(checkedDraft(kFormType, atLimit));

  // One byte more is refused with kDraftTooLarge, a condition distinct from kNotNewDraft.
  auto over = checkedDraft(kFormType, atLimit + "x");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Text(), "the draft is larger than the composer takes");
  EXPECT_TRUE(over.error().Is(kDraftTooLarge));
  EXPECT_FALSE(over.error().Is(kNotNewDraft));
}

TEST(CheckedDraft, RebuildsTheFormWithOnlyWhatItChecked) {
  // A leading space, two UTF-8 bytes and a trailing CRLF in the message must all survive byte for
  // byte.
  const std::string msg = " {\"subject\":\"caff\xc3\xa8\"}\r\n";
  // The parts are out of order and carry extra headers and mixed-case types, all of which the
  // rebuild must normalise.
  std::string body = form({
      file("one.txt", "1", "Text/Plain; charset=utf-8"),
      {"Content-Disposition: form-data; name=\"message\"\r\nX-Extra: dropped\r\n", msg},
      file(R"(q\"uote\\back)", "2", "image/png"),
      {"Content-Disposition: form-data; name=\"action\"\r\nContent-Transfer-Encoding: base64\r\n", "draft"},
      file("no-type.bin", std::string("\0\r\n", 3)),
  });
  auto d = checkedDraft(kFormType, body);
  ASSERT_TRUE(d) << d.error().Text();

  auto boundary = base::multipart::FormBoundary(d->contentType);
  ASSERT_TRUE(boundary);
  // The rebuilt form must use a newly chosen boundary.
  EXPECT_NE(*boundary, "XB") << "a fresh boundary";
  EXPECT_EQ(d->contentType, "multipart/form-data; boundary=" + *boundary);

  // The expected order is action, then message, then the files in their original order. Extra
  // headers are dropped, types are lowered to the media type, and an untyped file gets
  // application/octet-stream.
  struct Want {
    std::vector<base::multipart::Header> headers;
    std::string body;
  } want[] = {
      {{{"Content-Disposition", R"(form-data; name="action")"}}, "draft"},
      {{{"Content-Disposition", R"(form-data; name="message")"}}, msg},
      {{{"Content-Disposition", R"(form-data; name="file"; filename="one.txt")"},
        {"Content-Type", "text/plain"}},
       "1"},
      {{{"Content-Disposition", R"(form-data; name="file"; filename="q\"uote\\back")"},
        {"Content-Type", "image/png"}},
       "2"},
      {{{"Content-Disposition", R"(form-data; name="file"; filename="no-type.bin")"},
        {"Content-Type", "application/octet-stream"}},
       std::string("\0\r\n", 3)},
  };
  // Next yields a result holding an optional part; an empty optional marks the end of the form.
  base::multipart::Reader r(d->body, *boundary);
  for (const Want& w : want) {
    auto p = r.Next();
    ASSERT_TRUE(p && *p) << w.body;
    ASSERT_EQ((*p)->headers.size(), w.headers.size()) << w.body;
    for (size_t i = 0; i < w.headers.size(); ++i) {
      EXPECT_EQ((*p)->headers[i].name, w.headers[i].name);
      EXPECT_EQ((*p)->headers[i].value, w.headers[i].value);
    }
    EXPECT_EQ((*p)->body, w.body);
  }
  // After the five parts, the reader reports the end, which shows no extra part was added.
  auto end = r.Next();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

TEST(AttachmentType, ReducesToTheMediaType) {
  struct Case {
    const char* header;
    const char* type;
  } cases[] = {
      {"image/PNG", "image/png"},
      {" text/plain ; charset=\"utf-8\"", "text/plain"},
      {"", "application/octet-stream"},
      {"text", "application/octet-stream"},
      {"text/plain; charset", "application/octet-stream"},
      {"text/plain\r\nX: y", "application/octet-stream"},
  };
  // The type is lowercased and its parameters and spaces are dropped. An empty value, a missing
  // subtype, a malformed parameter or an embedded line break all give application/octet-stream.
  for (const auto& c : cases) EXPECT_EQ(attachmentType(c.header), c.type) << c.header;
}

// The lowercase hex SHA-256 of the bytes, computed with OpenSSL's EVP_Digest, for comparison with
// the hash the fake records.
std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return base::HexLower(std::string_view(reinterpret_cast<const char*>(digest), size));
}

class MailDraftTest : public testing::OstrelTest {
 protected:
  // The drafts the fake composer has received, in the order they arrived.
  boost::json::array drafts() { return fake.control("GET", "/drafts").as_array(); }
};

TEST_F(MailDraftTest, TheComposerReceivesTheRebuiltForm) {
  // 3 MiB of bytes i*7, truncated to char. Since 7 is odd, every byte value appears, including
  // zero and line-break bytes.
  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::string body = form({action(), message(R"({"subject":"hi"})"),
                           fileWithLineBreaks(),
                           file("big.bin", big, "application/x-thing")});
  auto session = makeSession();
  auto a = MailDraft(*session, {}, kFormType, body);
  ASSERT_TRUE(a) << a.error().Text();
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->contentType, "application/json; charset=utf-8");
  EXPECT_EQ(a->body, R"({"ok":true,"draftId":"draft-1"})");

  auto got = drafts();
  ASSERT_EQ(got.size(), 1u);
  const auto& draft = got[0].as_object();
  EXPECT_EQ(draft.at("user").as_string(), "alice");
  // The fake records the session's user and the content type, which must carry a fresh boundary.
  EXPECT_TRUE(draft.at("contentType").as_string().starts_with("multipart/form-data; boundary="));
  ASSERT_FALSE(draft.contains("error")) << draft.at("error");
  const auto& parts = draft.at("parts").as_array();
  // Both fields and both files arrive, in that order.
  ASSERT_EQ(parts.size(), 4u);
  struct Want {
    const char* name;
    boost::json::value fileName;
    boost::json::value contentType;
  } want[] = {
      {"action", nullptr, nullptr},
      {"message", nullptr, nullptr},
      {"file", "a\"b\\cd.txt", "text/plain"},
      {"file", "big.bin", "application/x-thing"},
  };
  // Fields have null filename and contentType; files carry the rebuilt values.
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& p = parts[i].as_object();
    EXPECT_EQ(p.at("name"), boost::json::value(want[i].name)) << i;
    EXPECT_EQ(p.at("filename"), want[i].fileName) << i;
    EXPECT_EQ(p.at("contentType"), want[i].contentType) << i;
  }
  EXPECT_EQ(parts[0].at("body").as_string(), "draft");
  EXPECT_EQ(parts[1].at("body").as_string(), R"({"subject":"hi"})");
  EXPECT_EQ(parts[2].at("body").as_string(), "x");
  // The first header is the rebuilt disposition, with the control characters gone and the quote
  // and backslash escaped.
  EXPECT_EQ(parts[2].at("headers").as_array()[0].as_array()[1].as_string(),
            R"(form-data; name="file"; filename="a\"b\\cd.txt")");
  // The large attachment is compared by size and SHA-256 rather than byte for byte.
  EXPECT_EQ(parts[3].at("size").as_int64(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(parts[3].at("sha256").as_string(), sha256Hex(big));
}

TEST_F(MailDraftTest, TheComposersAnswerIsPassedOnWhateverItsStatus) {
  // The fake composer answers 422 with its own body, which MailDraft must return as a success.
  fake.setModes(R"({"mail":{"status":422,"body":{"ok":false,"error":"quota"}}})");
  auto a = MailDraft(*makeSession(), {}, kFormType, form({action(), message()}));
  ASSERT_TRUE(a) << a.error().Text();
  EXPECT_EQ(a->status, 422);
  EXPECT_EQ(a->contentType, "application/json; charset=utf-8");
  EXPECT_EQ(a->body, R"({"ok":false,"error":"quota"})");
}

TEST_F(MailDraftTest, AnAnswerOverFourMebibytesFails) {
  // The fake answers with more than 4 MiB, which CallLong must refuse rather than cut.
  fake.setModes(R"({"mail":{"oversize":true}})");
  auto a = MailDraft(*makeSession(), {}, kFormType, form({action(), message()}));
  ASSERT_FALSE(a) << "a cut answer would pass for the whole one";
  EXPECT_TRUE(a.error().Is(kTooLarge)) << a.error().Text();
}

TEST_F(MailDraftTest, ARefusedDraftSendsNothing) {
  // A form without a message is refused by checkedDraft before any request reaches the fake.
  auto a = MailDraft(*makeSession(), {}, kFormType, form({action()}));
  ASSERT_FALSE(a);
  EXPECT_TRUE(a.error().Is(kNotNewDraft));
  EXPECT_EQ(fake.counter("requests"), 0);
}

}  // namespace
}  // namespace ostrel
