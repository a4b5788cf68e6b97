/*
 * Checks filePathFor with absolute, trailing-slash, relative and empty values for both inputs, and
 * never touches the real environment.
 */
#include "config/path.h"

#include <gtest/gtest.h>

namespace config {
namespace {

TEST(Path, ConfigurationFolder) {
  struct Case {
    std::string xdg, home, want;
  } cases[] = {
      {"/xdg", "/home/ann", "/xdg/nuvro/client.json"},
      {"/xdg/", "/home/ann", "/xdg/nuvro/client.json"},
      {"", "/home/ann", "/home/ann/.config/nuvro/client.json"},
      {"", "/home/ann/", "/home/ann/.config/nuvro/client.json"},
      {"relative/xdg", "/home/ann", "/home/ann/.config/nuvro/client.json"},
      {"", "/", "/.config/nuvro/client.json"},
      {"", "", "nuvro/client.json"},
      {"relative/xdg", "", "nuvro/client.json"},
  };
  // Both inputs are printed on failure, because several cases expect the same path and the
  // expected path alone would not show which case failed.
  for (const auto& c : cases) {
    EXPECT_EQ(filePathFor(c.xdg, c.home), c.want)
        << "XDG_CONFIG_HOME=" << c.xdg << " HOME=" << c.home;
  }
}

}  // namespace
}  // namespace config
