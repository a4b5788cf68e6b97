/*
 * Checks the two body limits on in-memory requests: readCapped at exactly the limit and one byte
 * over, and readTruncated cutting a body short.
 */
#include "server/body.h"

#include <gtest/gtest.h>

#include "httpd/test_client.h"

namespace server {
namespace {

TEST(Body, CappedAtTheBoundary) {
  httpd::testing::TestRequest exact("POST", "/", std::string(100, 'a'));
  auto ok = readCapped(exact.req, 100);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 100u);
  EXPECT_FALSE(exact.req.ClosingAfterReply());

  httpd::testing::TestRequest over("POST", "/", std::string(101, 'a'));
  auto bad = readCapped(over.req, 100);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Is(kTooLarge));
  // Only limit + 1 bytes were read, so the connection cannot be reused for a next request.
  EXPECT_TRUE(over.req.ClosingAfterReply()) << "the rest of the body is never read";
}

TEST(Body, TruncatedEndsAtTheLimit) {
  httpd::testing::TestRequest t("POST", "/", "{\"a\":\"long\"}");
  auto body = readTruncated(t.req, 5);
  ASSERT_TRUE(body);
  // The first five bytes; a JSON decoder then fails on this.
  EXPECT_EQ(*body, "{\"a\":");
}

}  // namespace
}  // namespace server
