/*
 * Tests Mux against Go's ServeMux rules through a Recorder. The fixture registers exact, prefix,
 * overlapping and root patterns. The tests check which handler answers each path, the 301
 * redirects with their Location and query, the plain 404 when no root pattern exists, and that
 * IsCleanPath agrees with CleanPath.
 */
#include "httpd/mux.h"

#include <gtest/gtest.h>

#include "httpd/recorder.h"
#include "httpd/test_client.h"

namespace httpd {
namespace {

// Each handler writes its own name as the body, so a test can tell which route answered.
Handler Named(const std::string& name) {
  return [name](ResponseWriter& w, Request&) { w.Write(name); };
}

class MuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mux_.Handle("/api/status", Named("status"));
    mux_.Handle("/api/files/", Named("files"));
    mux_.Handle("/api/files/download", Named("download"));
    mux_.Handle("/api/chat/_matrix/", Named("chat"));
    // The "/" prefix catches every path no other pattern matches, so none of the fixture's GETs
    // gets a 404.
    mux_.Handle("/", Named("root"));
  }
  Recorder Serve(const std::string& method, const std::string& target) {
    testing::TestRequest t(method, target);
    Recorder rec;
    mux_.Serve(rec, t.req);
    return rec;
  }
  Mux mux_;
};

TEST_F(MuxTest, ExactPrefixAndLongestMatch) {
  struct Case {
    const char* path;
    const char* handler;
  } cases[] = {
      {"/api/status", "status"},     {"/api/status/x", "root"},       {"/api/files/a/b", "files"},
      {"/api/files/download", "download"}, {"/api/files/download/x", "files"},
      {"/api/chat/_matrix/client/v3/sync", "chat"}, {"/api/unknown", "root"}, {"/", "root"},
  };
  // "/api/status/x" goes to root because "/api/status" is exact. "/api/files/download/x" falls
  // back from the exact download route to the "/api/files/" prefix.
  for (const auto& c : cases) {
    Recorder rec = Serve("GET", c.path);
    EXPECT_EQ(rec.Status(), 200u) << c.path;
    EXPECT_EQ(rec.Body(), c.handler) << c.path;
  }
}

TEST_F(MuxTest, RedirectsToCleanPathsAndSlashedPrefixes) {
  struct Case {
    const char* target;
    const char* location;
  } cases[] = {
      {"/api/files", "/api/files/"},
      {"/api/chat/_matrix?x=1", "/api/chat/_matrix/?x=1"},
      {"/api/./status", "/api/status"},
      {"/api//status", "/api/status"},
      {"/a/../api/status?token=t", "/api/status?token=t"},
      {"/api/files/../../x/", "/x/"},
      {"/a%20b/../c%20d", "/c%20d"},
  };
  // The query survives each redirect. In "/api/files/../../x/" the two ".." remove "files" and
  // "api" and the trailing slash stays. "%20" shows the decoded path being escaped again.
  for (const auto& c : cases) {
    Recorder rec = Serve("GET", c.target);
    EXPECT_EQ(rec.Status(), 301u) << c.target;
    EXPECT_EQ(rec.HeaderValue("Location"), c.location) << c.target;
  }
  Recorder get = Serve("GET", "/api/files");
  EXPECT_EQ(get.HeaderValue("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(get.Body(), "<a href=\"/api/files/\">Moved Permanently</a>.\n\n");
  // A redirect for a method other than GET or HEAD gets neither a body nor a Content-Type.
  Recorder post = Serve("POST", "/api/files");
  EXPECT_EQ(post.Body(), "");
  EXPECT_EQ(post.HeaderValue("Content-Type"), "");
}

TEST(MuxNoRoot, UnmatchedPathIsPlain404) {
  Mux mux;
  mux.Handle("/api/status", Named("status"));
  testing::TestRequest t("GET", "/api/other");
  Recorder rec;
  mux.Serve(rec, t.req);
  EXPECT_EQ(rec.Status(), 404u);
  EXPECT_EQ(rec.Body(), "404 page not found\n");
  EXPECT_EQ(rec.HeaderValue("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(rec.HeaderValue("X-Content-Type-Options"), "nosniff");
}

TEST(CleanPath, KeepsTrailingSlash) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"", "/"}, {"a", "/a"}, {"/a/", "/a/"}, {"/a/./", "/a/"}, {"/..", "/"},
               {"/a/b/../..", "/"}, {"//a//b//", "/a/b/"}, {"/a/..//", "/"}};
  // "" becomes "/" and "a" becomes "/a" because CleanPath roots a path before cleaning it.
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

TEST(CleanPath, CleanPathsAreKnownWithoutCleaning) {
  for (const char* p : {"", "a", "/", "/a", "/a/", "/a/b", "/.a/b..", "/a/.", "/a/..", "/./a", "/a//b",
                        "//", "/a/../", "/...", "/a./.b/"}) {
    // The fast check is compared with full cleaning on edge cases, including unrooted paths,
    // "/a/." and "/..." (where "..." is an ordinary name).
    EXPECT_EQ(IsCleanPath(p), CleanPath(p) == p) << p;
  }
}

}  // namespace
}  // namespace httpd
