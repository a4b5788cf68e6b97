/*
 * Checks FlagSet against Go's flag forms using one boolean, serve, and one string, snapshot,
 * registered on a fresh set for each argument list. parse gathers the outcome, both targets, the
 * remaining words and everything written to the output stream. GoForms checks the values and the
 * leftovers for each case, and MessagesAndUsage checks the exact error and usage text.
 */
#include "app/flags.h"

#include <sstream>

#include <gtest/gtest.h>

namespace app {
namespace {

struct Parsed {
  FlagSet::Outcome outcome;
  bool serve = false;
  std::string snapshot;
  std::vector<std::string> rest;
  std::string output;
};

// A new FlagSet and new targets are made on every call, so each case starts from serve false and
// an empty snapshot.
Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  std::ostringstream out;
  FlagSet fs("prog", &out);
  fs.Bool("serve", &p.serve, "serve the UI");
  fs.String("snapshot", &p.snapshot, "render to this file");
  p.outcome = fs.Parse(args);
  p.rest = fs.Args();
  p.output = out.str();
  return p;
}

TEST(Flags, GoForms) {
  using O = FlagSet::Outcome;
  struct Case {
    std::vector<std::string> args;
    O outcome;
    bool serve;
    std::string snapshot;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, O::Parsed, false, "", {}},
      {{"-serve"}, O::Parsed, true, "", {}},
      {{"--serve"}, O::Parsed, true, "", {}},
      {{"-serve=false"}, O::Parsed, false, "", {}},
      {{"--serve=T"}, O::Parsed, true, "", {}},
      {{"-serve", "false"}, O::Parsed, true, "", {"false"}},
      {{"-snapshot", "a.png"}, O::Parsed, false, "a.png", {}},
      {{"--snapshot=b.png", "-serve"}, O::Parsed, true, "b.png", {}},
      {{"x", "-serve"}, O::Parsed, false, "", {"x", "-serve"}},
      {{"--", "-serve"}, O::Parsed, false, "", {"-serve"}},
      {{"-", "-serve"}, O::Parsed, false, "", {"-", "-serve"}},
      {{"-serve", "__oc-run"}, O::Parsed, true, "", {"__oc-run"}},
      {{"-h"}, O::Help, false, "", {}},
      {{"--help"}, O::Help, false, "", {}},
      {{"-nope"}, O::Failed, false, "", {}},
      {{"-serve=maybe"}, O::Failed, false, "", {}},
      {{"-snapshot"}, O::Failed, false, "", {}},
      {{"---serve"}, O::Failed, false, "", {}},
      {{"-=x"}, O::Failed, false, "", {}},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(p.outcome, c.outcome) << label;
    // For Help and Failed cases only the outcome is compared, because the targets may already have
    // been partly written before parsing stopped.
    if (c.outcome != O::Parsed) continue;
    EXPECT_EQ(p.serve, c.serve) << label;
    EXPECT_EQ(p.snapshot, c.snapshot) << label;
    EXPECT_EQ(p.rest, c.rest) << label;
  }
}

TEST(Flags, MessagesAndUsage) {
  // Neither flag's default is shown, since serve defaults to false and snapshot to empty. Both
  // names are longer than one letter, so their help goes on the next line.
  const std::string usage =
      "Usage of prog:\n  -serve\n    \tserve the UI\n  -snapshot string\n    \trender to this file\n";
  EXPECT_EQ(parse({"-h"}).output, usage);
  EXPECT_EQ(parse({"-nope"}).output, "flag provided but not defined: -nope\n" + usage);
  // The rejected value appears in quotes, produced by base::Quote.
  EXPECT_EQ(parse({"-serve=maybe"}).output, "invalid boolean value \"maybe\" for -serve: parse error\n" + usage);
  EXPECT_EQ(parse({"-snapshot"}).output, "flag needs an argument: -snapshot\n" + usage);
  EXPECT_EQ(parse({"---serve"}).output, "bad flag syntax: ---serve\n" + usage);
}

}  // namespace
}  // namespace app
