/*
 * Parses command-line words into the targets registered with Bool and String, following Go's flag
 * rules. Registration stores each flag in a sorted map along with its usage and a default text
 * taken from the target's value at that moment, so a target must hold its default before it is
 * registered. Parse walks the words from left to right and writes through the target pointers as
 * it goes. It keeps the words after the flags for Args, and every error goes through fail, which
 * prints the message and then the usage.
 */
#include "app/flags.h"

#include "base/quote.h"

namespace app {
namespace {

// Only these six spellings are accepted for each value. Anything else leaves *out untouched and
// returns false: "T" sets true, while "yes" fails.
bool parseBool(const std::string& s, bool* out) {
  static const char* const kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* t : kTrue) {
    if (s == t) return *out = true, true;
  }
  for (const char* f : kFalse) {
    if (s == f) return *out = false, true;
  }
  return false;
}

}  // namespace

void FlagSet::Bool(const std::string& name, bool* target, std::string usage) {
  // Registering a name a second time replaces the earlier flag, and its default text is read from
  // *target now.
  flags_[name] = Flag{target, nullptr, std::move(usage), *target ? "true" : "false"};
}

void FlagSet::String(const std::string& name, std::string* target, std::string usage) {
  flags_[name] = Flag{nullptr, target, std::move(usage), *target};
}

FlagSet::Outcome FlagSet::fail(const std::string& message) {
  if (output_ != nullptr) *output_ << message << "\n";
  PrintUsage();
  return Outcome::Failed;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& s = args[i];
    // A word shorter than two characters, or one without a leading dash, ends the flags. So "-"
    // alone and "x" both stay in the rest, together with everything after them.
    if (s.size() < 2 || s[0] != '-') break;
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      // A bare "--" is consumed and ends the flags, so the words after it, even "-serve", stay in
      // the rest.
      if (s.size() == 2) {
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    // A third dash or a name that starts with "=" is a syntax error. For example, "---serve" gives
    // the name "-serve" and fails here.
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + s);
    bool hasValue = false;
    std::string value;
    // The search starts at 1 because an "=" at 0 was rejected above. The split is at the first
    // "=", so "-snapshot=a=b" gives the value "a=b".
    if (size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      hasValue = true;
      name.resize(eq);
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // The names help and h mean help only while no flag of that name is registered.
      if (name == "help" || name == "h") {
        PrintUsage();
        return Outcome::Help;
      }
      return fail("flag provided but not defined: -" + name);
    }
    Flag& f = it->second;
    // A boolean never takes the next word as its value: with "-serve false", the word "false"
    // becomes the first word of the rest.
    if (f.boolean != nullptr) {
      if (!hasValue) {
        *f.boolean = true;
      } else if (!parseBool(value, f.boolean)) {
        return fail("invalid boolean value " + base::Quote(value) + " for -" + name + ": parse error");
      }
      continue;
    }
    // A string flag without "=" takes the following word whatever it looks like, so "-snapshot
    // -serve" sets the snapshot to "-serve".
    if (!hasValue && i + 1 < args.size()) {
      value = args[++i];
      hasValue = true;
    }
    if (!hasValue) return fail("flag needs an argument: -" + name);
    *f.text = value;
  }
  // At this point i indexes the first word that was not consumed as a flag, a flag's value or
  // "--".
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Outcome::Parsed;
}

void FlagSet::PrintUsage() const {
  if (output_ == nullptr) return;
  *output_ << "Usage of " << name_ << ":\n";
  for (const auto& [name, f] : flags_) {
    std::string line = "  -" + name;
    if (f.text != nullptr) line += " string";
    // One-letter booleans keep their help on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    // Each newline in the usage text is followed by the same indentation, so help that spans
    // several lines stays aligned.
    for (char c : f.usage) line += c == '\n' ? std::string("\n    \t") : std::string(1, c);
    // A string's default is shown quoted only when it is not empty, and a boolean's default is
    // shown only when it is true.
    if (f.text != nullptr && !f.defaultText.empty()) line += " (default " + base::Quote(f.defaultText) + ")";
    if (f.boolean != nullptr && f.defaultText == "true") line += " (default true)";
    *output_ << line << "\n";
  }
}

}  // namespace app
