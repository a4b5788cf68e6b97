/*
 * Tests FileServer over a fixed tree of eight in-memory files, calling its handler directly with a
 * built request and reading the reply from a Recorder. The cases cover index and folder handling,
 * relative redirects that keep their query, the folder listing and plain 404s. They also cover the
 * Range rules: single ranges, suffixes, clamping, 416 errors, multipart replies, and the cost
 * limits that fall back to the whole file.
 */
#include "httpd/file_server.h"

#include <gtest/gtest.h>

#include "httpd/recorder.h"
#include "httpd/test_client.h"

namespace httpd {
namespace {

// A 1000-byte file for the cost cases, where 1000 one-byte ranges ask for exactly the file's size.
const std::string kThousand(1000, 'x');

// Names with a space and a colon exercise escaping in the listing. fonts has no index.html and is
// listed, while vendor has one and is served.
const EmbeddedFile kFiles[] = {
    {"index.html", "<!doctype html><title>x</title>"},
    {"app.css", "body{}"},
    {"app.js", "0123456789"},
    {"softphone/engine.js", "engine"},
    {"vendor/index.html", "vendor index"},
    {"fonts/a b.woff2", "font"},
    {"fonts/x:y.txt", "colon"},
    {"thousand.txt", kThousand},
};

class FileServerTest : public ::testing::Test {
 protected:
  // Builds a request from the method, target and headers, runs the handler once and returns what
  // it recorded.
  Recorder Get(const std::string& target, std::string method = "GET",
               std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
    boost::beast::http::fields h;
    for (auto [k, v] : headers) h.set(k, v);
    testing::TestRequest t(std::move(method), target, "", std::move(h));
    Recorder rec;
    handler_(rec, t.req);
    return rec;
  }
  Handler handler_ = FileServer(std::make_shared<FileTree>(kFiles));
};

TEST_F(FileServerTest, ServesFilesWithTypesAndLength) {
  struct Case {
    const char* path;
    const char* type;
    const char* body;
  } cases[] = {
      {"/", "text/html; charset=utf-8", "<!doctype html><title>x</title>"},
      {"/app.css", "text/css; charset=utf-8", "body{}"},
      {"/app.js", "text/javascript; charset=utf-8", "0123456789"},
      {"/vendor/", "text/html; charset=utf-8", "vendor index"},
      {"/fonts/a%20b.woff2", "font/woff2", "font"},
  };
  // The root and "/vendor/" are answered by their index.html, and "%20" in the target matches the
  // file whose name has a space.
  for (const auto& c : cases) {
    Recorder rec = Get(c.path);
    EXPECT_EQ(rec.Status(), 200u) << c.path;
    EXPECT_EQ(rec.HeaderValue("Content-Type"), c.type) << c.path;
    EXPECT_EQ(rec.Body(), c.body) << c.path;
    EXPECT_EQ(rec.HeaderValue("Content-Length"), std::to_string(rec.Body().size()));
    EXPECT_EQ(rec.HeaderValue("Accept-Ranges"), "bytes");
    EXPECT_EQ(rec.HeaderValue("Cache-Control"), "") << "no extra headers";
  }
  // HEAD keeps the GET's Content-Length, 10 for app.js, and sends no body.
  Recorder head = Get("/app.js", "HEAD");
  EXPECT_EQ(head.Body(), "");
  EXPECT_EQ(head.HeaderValue("Content-Length"), "10");
}

TEST_F(FileServerTest, Redirects) {
  struct Case {
    const char* target;
    const char* location;
  } cases[] = {
      {"/index.html", "./"},
      {"/vendor/index.html?token=t", "./?token=t"},
      {"/softphone", "softphone/"},
      {"/app.js/", "../app.js"},
  };
  // index.html redirects keep the query, a folder without its slash gains one relative to its own
  // name, and a file with a trailing slash goes up one level.
  for (const auto& c : cases) {
    Recorder rec = Get(c.target);
    EXPECT_EQ(rec.Status(), 301u) << c.target;
    EXPECT_EQ(rec.HeaderValue("Location"), c.location) << c.target;
    EXPECT_EQ(rec.Body(), "") << c.target;
  }
  // A query too long for a Location field is refused rather than copied into it.
  Recorder rec = Get("/index.html?" + std::string(70000, 'q'));
  EXPECT_EQ(rec.Status(), 414u);
  EXPECT_EQ(rec.HeaderValue("Location"), "");
}

TEST_F(FileServerTest, ListsFolderWithoutIndex) {
  Recorder rec = Get("/fonts/");
  EXPECT_EQ(rec.Status(), 200u);
  EXPECT_EQ(rec.HeaderValue("Content-Type"), "text/html; charset=utf-8");
  // The space is escaped as %20, and the colon name gets "./" so that it does not read as a
  // scheme.
  EXPECT_EQ(rec.Body(),
            "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
            "<a href=\"a%20b.woff2\">a b.woff2</a>\n<a href=\"./x:y.txt\">x:y.txt</a>\n</pre>\n");
}

TEST_F(FileServerTest, MissingIsPlain404) {
  // Paths under an existing folder that name nothing are 404 as well, and Error adds the trailing
  // newline to the body.
  for (const char* path : {"/nothing", "/api/unknown", "/softphone/none.js"}) {
    Recorder rec = Get(path);
    EXPECT_EQ(rec.Status(), 404u) << path;
    EXPECT_EQ(rec.Body(), "404 page not found\n");
    EXPECT_EQ(rec.HeaderValue("Content-Type"), "text/plain; charset=utf-8");
  }
}

TEST_F(FileServerTest, Ranges) {
  struct Case {
    const char* range;
    unsigned status;
    const char* body;
    const char* contentRange;
  } cases[] = {
      {"bytes=0-3", 206, "0123", "bytes 0-3/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-2", 206, "89", "bytes 8-9/10"},
      {"bytes=-20", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"bytes=10-", 416, "invalid range: failed to overlap\n", "bytes */10"},
      {"bytes=3-1", 416, "invalid range\n", ""},
      {"items=0-1", 416, "invalid range\n", ""},
      {"bytes=0-9,0-9", 200, "0123456789", ""},  // more bytes than the file: served whole
  };
  for (const auto& c : cases) {
    Recorder rec = Get("/app.js", "GET", {{"Range", c.range}});
    EXPECT_EQ(rec.Status(), c.status) << c.range;
    EXPECT_EQ(rec.Body(), c.body) << c.range;
    EXPECT_EQ(rec.HeaderValue("Content-Range"), c.contentRange) << c.range;
  }
  // Any If-Range value makes the Range header ignored.
  Recorder ignored = Get("/app.js", "GET", {{"Range", "bytes=0-1"}, {"If-Range", "\"x\""}});
  EXPECT_EQ(ignored.Status(), 200u);
}

TEST_F(FileServerTest, SeveralRangesAreMultipart) {
  Recorder rec = Get("/app.js", "GET", {{"Range", "bytes=0-1,8-9"}});
  ASSERT_EQ(rec.Status(), 206u);
  std::string type = rec.HeaderValue("Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
  // The boundary is random, so the test reads it back from Content-Type and rebuilds the whole
  // expected body around it.
  std::string b = type.substr(type.find('=') + 1);
  EXPECT_EQ(rec.Body(), "--" + b + "\r\nContent-Range: bytes 0-1/10\r\nContent-Type: text/javascript; "
                        "charset=utf-8\r\n\r\n01\r\n--" + b + "\r\nContent-Range: bytes 8-9/10\r\n"
                        "Content-Type: text/javascript; charset=utf-8\r\n\r\n89\r\n--" + b + "--\r\n");
  EXPECT_EQ(rec.HeaderValue("Content-Length"), std::to_string(rec.Body().size()));
}

// "bytes=" and count one-byte ranges from first on.
std::string OneByteRanges(size_t count, size_t first = 0) {
  // OneByteRanges(3, 5) gives "bytes=5-5,6-6,7-7".
  std::string header = "bytes=";
  for (size_t i = first; i < first + count; ++i) {
    header += (i == first ? "" : ",") + std::to_string(i) + "-" + std::to_string(i);
  }
  return header;
}

TEST_F(FileServerTest, CostlyRangesServeTheWholeFile) {
  // Traced on 1000 bytes: 100 one-byte ranges pass both limits, and 101 exceed kMaxRanges. 1000
  // ranges total exactly the file's size but are too many. "0-599,400-999" totals 1200 bytes,
  // while "0-399,200-599" overlap yet total only 800. The 150 ranges starting at 1000 or later are
  // dropped by the parser, leaving 0-9 as the single part.
  struct Case {
    const char* what;
    std::string range;
    unsigned status;
    size_t parts;  // 0 for the whole file
  } cases[] = {
      {"as many ranges as served", OneByteRanges(100), 206, 100},
      {"one range too many", OneByteRanges(101), 200, 0},
      {"every byte once, no more than the file", OneByteRanges(1000), 200, 0},
      {"overlapping, more than the file", "bytes=0-599,400-999", 200, 0},
      {"overlapping, within the file", "bytes=0-399,200-599", 206, 2},
      {"ranges past the end are not counted", OneByteRanges(150, 1000) + ",0-9", 206, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec = Get("/thousand.txt", "GET", {{"Range", c.range.c_str()}});
    EXPECT_EQ(rec.Status(), c.status);
    EXPECT_EQ(rec.HeaderValue("Content-Length"), std::to_string(rec.Body().size()));
    if (c.parts == 0) {
      EXPECT_TRUE(rec.Body() == kThousand) << "the whole file, not " << rec.Body().size() << " bytes";
      EXPECT_EQ(rec.HeaderValue("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(rec.HeaderValue("Content-Range"), "");
    } else if (c.parts == 1) {
      EXPECT_EQ(rec.Body(), kThousand.substr(0, 10));
      EXPECT_EQ(rec.HeaderValue("Content-Range"), "bytes 0-9/1000");
    } else {
      std::string_view body = rec.Body();
      size_t parts = 0;
      // Parts are counted by their Content-Range lines, each preceded by the CRLF of its boundary
      // line, and the file's 'x' bytes cannot contain that text.
      for (size_t at = body.find("\r\nContent-Range: "); at != std::string_view::npos;
           at = body.find("\r\nContent-Range: ", at + 1)) {
        ++parts;
      }
      EXPECT_EQ(parts, c.parts);
    }
  }
}

}  // namespace
}  // namespace httpd
