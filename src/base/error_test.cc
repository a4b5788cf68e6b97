/*
 * Checks that an empty Error is false, has empty text and matches nothing. Also checks that Wrap
 * nests text from outer to inner and keeps the sentinel findable, that identity rather than equal
 * text decides Is, that Annotate puts the cause first and that SystemError lowers the system
 * message.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// Defined once, so every test compares against the same node.
const Error kSentinel("sentinel");

TEST(Error, EmptyMeansNoError) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_EQ(e.Text(), "");
  EXPECT_FALSE(e.Is(kSentinel));
}

TEST(Error, WrapKeepsCauseAndIdentity) {
  Error wrapped = Error::Wrap("outer", Error::Wrap("middle", kSentinel));
  EXPECT_EQ(wrapped.Text(), "outer: middle: sentinel");
  EXPECT_TRUE(wrapped.Is(kSentinel));
  EXPECT_FALSE(Error("sentinel").Is(kSentinel)) << "equal text is not the same error";
}

TEST(Error, AnnotatePutsTheCauseFirst) {
  Error annotated = Error::Annotate(kSentinel, "detail");
  EXPECT_EQ(annotated.Text(), "sentinel: detail");
  EXPECT_TRUE(annotated.Is(kSentinel));
}

TEST(Error, SystemErrorReadsLowerCase) {
  EXPECT_EQ(SystemError("open /x", ENOENT).Text(), "open /x: no such file or directory");
}

}  // namespace
}  // namespace base
