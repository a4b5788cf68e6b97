// Command-line flags with the rules of Go's flag package: "-name" or "--name", a value as
// "-name=value" or the next word (booleans only take "=value": 1, t, T, TRUE, true, True and
// their false forms), "--" ends the flags, and parsing stops at the first non-flag word.
// Errors print the message and the usage on the output stream; -h and -help print the usage.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"

namespace app {

class FlagSet {
 public:
  // name appears in "Usage of NAME:"; output receives errors and usage (nullptr: discarded).
  FlagSet(std::string name, std::ostream* output) : name_(std::move(name)), output_(output) {}

  void Bool(const std::string& name, bool* target, std::string usage);
  void String(const std::string& name, std::string* target, std::string usage);

  enum class Outcome { Parsed, Help, Failed };
  Outcome Parse(const std::vector<std::string>& args);
  // The words after the flags.
  const std::vector<std::string>& Args() const { return rest_; }
  void PrintUsage() const;

 private:
  struct Flag {
    bool* boolean = nullptr;
    std::string* text = nullptr;
    std::string usage;
    std::string defaultText;
  };
  Outcome fail(const std::string& message);

  std::string name_;
  std::ostream* output_;
  std::map<std::string, Flag> flags_;  // sorted, as the usage lists them
  std::vector<std::string> rest_;
};

}  // namespace app
