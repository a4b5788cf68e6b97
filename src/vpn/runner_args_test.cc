/*
 * Table test of the flag parser: each row gives the words, and either the expected fields or
 * nullopt for a refusal.
 */
#include "vpn/runner_args.h"

#include <gtest/gtest.h>

namespace vpn {
namespace {

// Empty values and an empty word list are accepted with empty fields, since the parser checks no
// value's content.
TEST(ParseRunnerArgs, GoFlagSyntax) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> want;  // server, user, servercert
  } cases[] = {
      {{"--server=a", "--user=b", "--servercert=c"}, {{"a", "b", "c"}}},
      {{"-server", "a", "-user=b"}, {{"a", "b", ""}}},
      {{"--server", "-x", "--user", "--y"}, {{"-x", "--y", ""}}},
      {{"--server=a", "--server=b"}, {{"b", "", ""}}},
      {{"--server="}, {{"", "", ""}}},
      {{}, {{"", "", ""}}},
      {{"--server=a", "--"}, {{"a", "", ""}}},
      {{"--server=a", "--", "x"}, std::nullopt},
      {{"x", "--server=a"}, std::nullopt},
      {{"-"}, std::nullopt},
      {{"--server"}, std::nullopt},
      {{"--help"}, std::nullopt},
      {{"-h"}, std::nullopt},
      {{"--Server=a"}, std::nullopt},
      {{"---server=a"}, std::nullopt},
      {{"-=a"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<RunnerArgs> got = parseRunnerArgs(c.args);
    // ASSERT ends the test at the first mismatch in acceptance, so the comparison below never
    // dereferences an empty want.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << ::testing::PrintToString(c.args);
    if (got) {
      EXPECT_EQ((std::vector<std::string>{got->server, got->user, got->servercert}), *c.want);
    }
  }
}

}  // namespace
}  // namespace vpn
