/*
 * Tests POST /api/share/out through the test harness, using a share-out host the test controls and
 * a fake server that the harness is pointed at. It covers texts and base64 files given inline, and
 * references to drive files, contacts, events and chat media, which the server fetches and streams
 * to the host. The host records what it was handed and reads the whole body, so each test checks
 * both the HTTP answer and what reached the host. Refusals are checked by status and error code,
 * and where it matters by the host's share count or the fake's download counters.
 */
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "server/share_out_host.h"
#include "server/share_refs.h"
#include "server/test_harness.h"
#include "share/errors.h"
#include "tests/fakes/ostrel/fake_ostrel.h"

namespace server {
namespace {

std::string errorBody(const std::string& code) { return "{\"error\":\"" + code + "\"}\n"; }
const std::string kOK = "{\"ok\":true}\n";

// What the host was handed, its body read whole.
struct Shared {
  // The fields handed to the host, with bytes holding the body as read.
  std::string text, subject, name, type, bytes;
  // The size the route passed on: -1 for a drive file, whose length the host is not told.
  int64_t size = 0;
  bool isText = false;
};

// A share-out host in the test's hands: it can be busy, take at most so many bytes, stop
// reading with an error of its own, or call afterFirstRead once the body has given bytes.
class TestHost : public ShareOutHost {
 public:
  bool Busy() override { return busy; }
  // Busy and over-limit return before the body is touched. Otherwise the body is drained to its
  // end or to an error, and the item is recorded even when reading failed, so a test can see how
  // much arrived.
  base::Error Share(const base::Context&, ShareOut item) override {
    if (busy) return kShareBusy;
    if (limit && item.Size > *limit) return share::kTooLarge;
    Shared got{item.Text, item.Subject, item.Name, item.Type, "", item.Size, item.IsText()};
    base::Error e;
    if (item.Body) {
      char buf[64 * 1024];
      for (;;) {
        auto n = item.Body->Read(buf, sizeof buf);
        if (!n) {
          e = n.error();
          break;
        }
        if (*n == 0) break;
        got.bytes.append(buf, *n);
        // std::exchange clears the hook before calling it, so it runs once, after the first bytes.
        if (afterFirstRead) std::exchange(afterFirstRead, nullptr)();
        // Once stopReading bytes have arrived, the host quits with an error of its own, as a
        // cancelled dialog would.
        if (stopReading && got.bytes.size() >= *stopReading) {
          e = base::Error("the dialog was cancelled");
          break;
        }
      }
    }
    // last and shares are updated under mu, and only after reading ends.
    std::lock_guard lock(mu);
    last = got;
    ++shares;
    return e;
  }

  bool busy = false;
  std::optional<int64_t> limit;
  std::optional<size_t> stopReading;
  std::function<void()> afterFirstRead;
  std::mutex mu;
  std::optional<Shared> last;
  int shares = 0;
};

// The fake server is held in an optional so that a test can destroy it, before or during a
// request, and make the server unreachable.
class ShareOutEndpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fake that failed to start would make every reference test fail for the wrong reason, so
    // setup stops here.
    ASSERT_FALSE(fake_->startError()) << fake_->startError().Text();
    h_.useOstrel(fake_->ostrelAuthority());
  }

  httpd::Recorder out(const std::string& body) { return h_.call("POST", "/api/share/out", body); }

  // Scripts one fixed answer (status, content type and body) for requests to path on the fake
  // server.
  void answer(const std::string& path, int status, const std::string& body,
              const std::string& contentType) {
    boost::json::object answers{{path, {{"status", status}, {"contentType", contentType}, {"body", body}}}};
    fake_->setModes(boost::json::serialize(boost::json::object{{"answers", answers}}));
  }
  // Turns on every feature flag and sets only groupwareExport as asked, which decides whether
  // contacts and events may be shared.
  void exportAllowed(bool on) {
    fake_->setModes(std::string(R"({"features":{"vpn":true,"phone":true,"groupware":true,)") +
                    R"("drive":true,"notes":true,"tasks":true,"notify":true,"groupwareExport":)" +
                    (on ? "true" : "false") + "}}");
  }

  std::shared_ptr<TestHost> host_ = std::make_shared<TestHost>();
  testing::Harness h_{[this](Deps& d) { d.shareOut = host_; }};
  std::optional<fakes::FakeOstrel> fake_{std::in_place};
};

TEST_F(ShareOutEndpoints, SharesTexts) {
  // The text is handed on as sent, surrounding spaces and newline kept, while the subject is
  // trimmed. A text that is only whitespace is refused.
  auto rec = out(R"({"kind":"text","text":"  hi\n","subject":"  Re: x "})");
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.Body(), kOK);
  ASSERT_TRUE(host_->last);
  EXPECT_TRUE(host_->last->isText);
  EXPECT_EQ(host_->last->text, "  hi\n");
  EXPECT_EQ(host_->last->subject, "Re: x");
  EXPECT_EQ(out(R"({"kind":"text","text":" \t\n "})").Body(), errorBody("badRequest"));
}

TEST_F(ShareOutEndpoints, SharesFilesUpToEightMiB) {
  // The name keeps only its last path part, with the colon turned into an underscore. The type and
  // parameter names are lower-cased but the parameter value is kept. The data decodes to five
  // bytes.
  auto rec = out(R"({"kind":"file","name":"a/b:c.txt","type":"Text/Plain; Charset=UTF-8","data":"aGVsbG8="})");
  EXPECT_EQ(rec.Status(), 200u);
  ASSERT_TRUE(host_->last);
  EXPECT_FALSE(host_->last->isText);
  EXPECT_EQ(host_->last->name, "b_c.txt");
  EXPECT_EQ(host_->last->type, "text/plain; charset=UTF-8");
  EXPECT_EQ(host_->last->size, 5);
  EXPECT_EQ(host_->last->bytes, "hello");

  // 8388608 bytes are 2796202 groups of three and two more; one more makes a whole group.
  std::string groups(size_t{2796202} * 4, 'A');
  // 2796202 groups of four characters give 8388606 bytes, and "AAA=" adds two, exactly 8 MiB,
  // which is accepted. A further whole group makes 8388609 bytes, which is 413.
  EXPECT_EQ(out(R"({"kind":"file","name":"z","data":")" + groups + R"(AAA="})").Body(), kOK);
  EXPECT_EQ(host_->last->size, 8388608);
  std::string over = groups + "AAAA";
  auto big = out(R"({"kind":"file","name":"z","data":")" + over + R"("})");
  EXPECT_EQ(big.Status(), 413u);
  EXPECT_EQ(big.Body(), errorBody("tooLarge"));

  // CR and LF inside the data are skipped, so the wrapped form decodes the same.
  EXPECT_EQ(out(R"({"kind":"file","name":"z","data":"aGVs\r\nbG8=\n"})").Body(), kOK);
  EXPECT_EQ(host_->last->bytes, "hello") << "line breaks are skipped";
  // Refused: a missing pad, a last digit whose leftover bits are set, a space, and a surplus pad.
  for (std::string data : {"aGVsbG8", "aGVsbG9=", "aGVs bG8=", "aGVsbG8=="}) {
    EXPECT_EQ(out(R"({"kind":"file","name":"z","data":")" + data + R"("})").Body(),
              errorBody("badRequest")) << data;
  }
  // A 12 MiB text is also refused with 413, so texts are capped as well as files.
  auto capped = out(R"({"kind":"text","text":")" + std::string(12 << 20, 'x') + R"("})");
  EXPECT_EQ(capped.Status(), 413u);
  EXPECT_EQ(capped.Body(), errorBody("tooLarge"));
  // Broken JSON, an unknown kind and a kind that is not a string are all badRequest.
  for (std::string body : {"{", R"({"kind":"other"})", R"({"kind":7})"}) {
    EXPECT_EQ(out(body).Body(), errorBody("badRequest")) << body;
  }
}

TEST_F(ShareOutEndpoints, TheHostsRefusals) {
  // Busy is checked before any download: a reference is refused as well, and the fake counts no
  // downloads.
  host_->busy = true;
  auto busy = out(R"({"kind":"text","text":"hi"})");
  EXPECT_EQ(busy.Status(), 409u);
  EXPECT_EQ(busy.Body(), errorBody("busy"));
  auto busyRef = out(R"({"kind":"ref","source":"drive","share":"home","path":"/notes.txt"})");
  EXPECT_EQ(busyRef.Body(), errorBody("busy"));
  EXPECT_EQ(fake_->counter("downloads"), 0) << "nothing is fetched while a dialog is open";

  host_->busy = false;
  // A host limit of 4 against five bytes gives 413.
  host_->limit = 4;
  auto large = out(R"({"kind":"file","name":"z","data":"aGVsbG8="})");
  EXPECT_EQ(large.Status(), 413u);
  EXPECT_EQ(large.Body(), errorBody("tooLarge"));

  host_->limit.reset();
  // An error of the host's own, here stopping after the first byte, is 500 shareFailed.
  host_->stopReading = 1;
  auto failed = out(R"({"kind":"file","name":"z","data":"aGVsbG8="})");
  EXPECT_EQ(failed.Status(), 500u);
  EXPECT_EQ(failed.Body(), errorBody("shareFailed"));
}

TEST_F(ShareOutEndpoints, RefusesBadReferences) {
  // Refused in turn: a drive reference without a path, a path with a control character, an mxc URI
  // with an extra part, a URI that is not mxc, an href with a newline, an event with no href, and
  // the mail source.
  for (std::string body : {
           R"({"kind":"ref","source":"drive","share":"home"})",
           R"({"kind":"ref","source":"drive","share":"home","path":"/a\u007f"})",
           R"({"kind":"ref","source":"chat","mxc":"mxc://server/media/more"})",
           R"({"kind":"ref","source":"chat","mxc":"https://server/media"})",
           R"({"kind":"ref","source":"contact","href":"/dav/a\n"})",
           R"({"kind":"ref","source":"event"})",
           R"({"kind":"ref","source":"mail","href":"/x"})",
       }) {
    auto rec = out(body);
    EXPECT_EQ(rec.Status(), 400u) << body;
    EXPECT_EQ(rec.Body(), errorBody("badRequest")) << body;
  }
  EXPECT_EQ(host_->shares, 0);
}

TEST(ShareRefs, Checks) {
  // Non-ASCII UTF-8 passes. An empty string, 4097 bytes, a tab or invalid UTF-8 fails.
  EXPECT_TRUE(shareRefOK("/docs/Résumé €.txt"));
  EXPECT_FALSE(shareRefOK(""));
  EXPECT_FALSE(shareRefOK(std::string(4097, 'a')));
  EXPECT_FALSE(shareRefOK("a\tb"));
  EXPECT_FALSE(shareRefOK("bad\xff"));
  // The server part may be a bracketed IPv6 address with a port. The media id keeps its
  // underscore, dash and dot.
  auto mxc = splitMxc("mxc://[::1]:8448/abc_DEF-1.2");
  ASSERT_TRUE(mxc);
  EXPECT_EQ(mxc->server, "[::1]:8448");
  EXPECT_EQ(mxc->media, "abc_DEF-1.2");
  // Refused in turn: no media, no server, an empty media id, a space, an extra part, a colon in
  // the media id, and an upper-case scheme. A 256-character server is refused too.
  for (std::string bad : {"mxc://server", "mxc:///media", "mxc://server/", "mxc://ser ver/m",
                          "mxc://server/m/x", "mxc://server/m:x", "MXC://server/m"}) {
    EXPECT_FALSE(splitMxc(bad)) << bad;
  }
  EXPECT_FALSE(splitMxc("mxc://" + std::string(256, 's') + "/m"));
}

TEST_F(ShareOutEndpoints, StreamsDriveFiles) {
  // A drive file's name is the path's last part and its type follows from that name. The size is
  // -1, since the stream's length is not known.
  auto rec = out(R"({"kind":"ref","source":"drive","share":"home","path":"/notes.txt"})");
  EXPECT_EQ(rec.Status(), 200u) << rec.Body();
  ASSERT_TRUE(host_->last);
  EXPECT_EQ(host_->last->name, "notes.txt");
  EXPECT_EQ(host_->last->type, "text/plain");
  EXPECT_EQ(host_->last->size, -1);
  EXPECT_EQ(host_->last->bytes, "first note\n");

  // A name of the interface's own; a type from the stream when the name's says nothing.
  fake_->setModes(R"({"files":{"contentType":"application/x-thing"}})");
  // A name given by the interface is cleaned like a file name, with the colon becoming an
  // underscore. That name gives no type, so the type comes from the stream.
  EXPECT_EQ(out(R"({"kind":"ref","source":"drive","share":"home","path":"/notes.txt","name":"x:y"})").Body(), kOK);
  EXPECT_EQ(host_->last->name, "x_y");
  EXPECT_EQ(host_->last->type, "application/x-thing");
}

TEST_F(ShareOutEndpoints, PassesTheServersRefusals) {
  // A JSON refusal from the server keeps its status and is written out again, with members in key
  // order. A refusal that is not JSON keeps its status but becomes serverError. Either way the
  // host is never called.
  answer("/api/files/download", 404, R"({"error":"notFound","detail":{"b":1,"a":[1.5,null]}})",
         "application/json; charset=utf-8");
  auto json = out(R"({"kind":"ref","source":"drive","share":"home","path":"/gone.txt"})");
  EXPECT_EQ(json.Status(), 404u);
  EXPECT_EQ(json.Body(), R"({"detail":{"a":[1.5,null],"b":1},"error":"notFound"})" "\n");
  answer("/api/files/download", 404, "<html>not here</html>", "text/html");
  auto html = out(R"({"kind":"ref","source":"drive","share":"home","path":"/gone.txt"})");
  EXPECT_EQ(html.Status(), 404u);
  EXPECT_EQ(html.Body(), errorBody("serverError"));
  EXPECT_EQ(host_->shares, 0);
}

TEST_F(ShareOutEndpoints, ABrokenDownloadIsUnreachable) {
  // Destroying the fake after the first bytes breaks a 64 MiB stream partway. The answer is 502
  // unreachable rather than the host's 500, and the host got only part of the file.
  host_->afterFirstRead = [this] { fake_.reset(); };
  auto rec = out(R"({"kind":"ref","source":"drive","share":"generated","path":"/67108864"})");
  EXPECT_EQ(rec.Status(), 502u);
  EXPECT_EQ(rec.Body(), errorBody("unreachable"));
  ASSERT_TRUE(host_->last);
  EXPECT_LT(host_->last->bytes.size(), 67108864u);
}

TEST_F(ShareOutEndpoints, AHostThatStopsReadingStopsTheDownload) {
  // The host stops after one byte of a 1 GiB file. The fake counts fewer bytes sent than the file
  // holds, so closing the body stopped the download.
  host_->stopReading = 1;
  auto rec = out(R"({"kind":"ref","source":"drive","share":"generated","path":"/1073741824"})");
  EXPECT_EQ(rec.Status(), 500u);
  EXPECT_EQ(rec.Body(), errorBody("shareFailed"));
  EXPECT_LT(fake_->counter("downloadedBytes"), 1073741824);
}

TEST_F(ShareOutEndpoints, AnUnreachableServerIs502) {
  // With no server at all, a reference is 502 unreachable.
  fake_.reset();
  auto rec = out(R"({"kind":"ref","source":"drive","share":"home","path":"/notes.txt"})");
  EXPECT_EQ(rec.Status(), 502u);
  EXPECT_EQ(rec.Body(), errorBody("unreachable"));
}

TEST_F(ShareOutEndpoints, SharesContactsAndEventsWhenExportIsAllowed) {
  // With export off, a contact is refused with 409 noExport before anything reaches the host.
  exportAllowed(false);
  auto refused = out(R"({"kind":"ref","source":"contact","href":"/dav/contacts/alice/1.vcf","name":"Alice"})");
  EXPECT_EQ(refused.Status(), 409u);
  EXPECT_EQ(refused.Body(), errorBody("noExport"));
  EXPECT_EQ(host_->shares, 0);

  exportAllowed(true);
  // A contact's name is trimmed and gets .vcf unless it already ends that way, in any case. An
  // event with no name becomes event.ics. vCards start with a UTF-8 byte-order mark and calendars
  // do not.
  struct Case {
    std::string body, name, type, starts;
  } cases[] = {
      {R"({"kind":"ref","source":"contact","href":"/dav/c/1.vcf","name":" Alice "})", "Alice.vcf",
       "text/vcard; charset=utf-8", "\xef\xbb\xbf" "BEGIN:VCARD"},
      {R"({"kind":"ref","source":"contact","href":"/dav/c/1.vcf","name":"card.VCF"})", "card.VCF",
       "text/vcard; charset=utf-8", "\xef\xbb\xbf" "BEGIN:VCARD"},
      {R"({"kind":"ref","source":"event","href":"/dav/e/1.ics"})", "event.ics",
       "text/calendar; charset=utf-8", "BEGIN:VCALENDAR"},
  };
  for (const auto& c : cases) {
    auto rec = out(c.body);
    EXPECT_EQ(rec.Status(), 200u) << c.body << rec.Body();
    ASSERT_TRUE(host_->last);
    EXPECT_EQ(host_->last->name, c.name);
    EXPECT_EQ(host_->last->type, c.type);
    // Unlike a drive file, a record is passed with its exact size.
    EXPECT_EQ(host_->last->size, static_cast<int64_t>(host_->last->bytes.size()));
    EXPECT_TRUE(host_->last->bytes.starts_with(c.starts)) << host_->last->bytes.substr(0, 40);
  }

  // An answer that is not the record's type is not shared.
  answer("/api/groupware/events", 200, R"({"events":[]})", "application/json");
  // An answer that is not the record's type is refused as noExport too.
  EXPECT_EQ(out(R"({"kind":"ref","source":"event","href":"/dav/e/1.ics"})").Body(), errorBody("noExport"));
}

TEST_F(ShareOutEndpoints, ARecordLargerThanTheClientReadsIsTooLarge) {
  exportAllowed(true);
  // 4194305 is one byte over 4 MiB, so the contact is refused with 413 and never shared.
  fake_->setModes(R"({"groupwareSize":{"/api/groupware/contacts":4194305}})");
  auto rec = out(R"({"kind":"ref","source":"contact","href":"/dav/c/1.vcf"})");
  EXPECT_EQ(rec.Status(), 413u);
  EXPECT_EQ(rec.Body(), errorBody("tooLarge"));
  EXPECT_EQ(host_->shares, 0);
}

TEST_F(ShareOutEndpoints, SharesChatMedia) {
  // The fake stores a media item and returns its mxc URI.
  std::string uri = fake_->chatMedia(R"({"contentType":"image/png","name":"p.png","text":"PNGDATA"})");
  ASSERT_TRUE(uri.starts_with("mxc://")) << uri;
  auto rec = out(R"({"kind":"ref","source":"chat","mxc":")" + uri + R"(","name":"photo.png"})");
  EXPECT_EQ(rec.Status(), 200u) << rec.Body();
  ASSERT_TRUE(host_->last);
  EXPECT_EQ(host_->last->name, "photo.png");
  EXPECT_EQ(host_->last->type, "image/png");
  EXPECT_EQ(host_->last->bytes, "PNGDATA");

  // A type given by the interface is lower-cased and used. With no name given, the name is "file".
  EXPECT_EQ(out(R"({"kind":"ref","source":"chat","mxc":")" + uri + R"(","type":"Image/X-Mine"})").Body(), kOK);
  EXPECT_EQ(host_->last->type, "image/x-mine");
  EXPECT_EQ(host_->last->name, "file");

  // A media id the fake does not hold is 404.
  auto missing = out(R"({"kind":"ref","source":"chat","mxc":"mxc://nowhere/none"})");
  EXPECT_EQ(missing.Status(), 404u) << missing.Body();
}

}  // namespace
}  // namespace server
