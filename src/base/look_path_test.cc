/*
 * With PATH set to "/nonexistent::/bin", "sh" is found in /bin, a missing name gets Go's error
 * text, and names with a slash are checked directly, so /dev/null and the /bin folder are refused.
 */
#include "base/look_path.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(LookPath, SearchesPathUnlessTheNameHasASlash) {
  std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent::/bin", 1);
  EXPECT_EQ(LookPath("sh").value_or(""), "/bin/sh");
  EXPECT_EQ(LookPath("no-such-program-here").error().Text(),
            "exec: \"no-such-program-here\": executable file not found in $PATH");
  EXPECT_EQ(LookPath("/bin/sh").value_or(""), "/bin/sh");
  EXPECT_FALSE(LookPath("/dev/null"));
  EXPECT_FALSE(LookPath("/bin"));
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace base
