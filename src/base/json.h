// JSON as the program reads and writes it.
//
// Writing: Writer emits members in the order the caller gives them, compact or indented,
// escaping strings byte for byte as Go's encoder does (HTML-safe <, >, &, U+2028/U+2029,
// invalid UTF-8 as U+FFFD), so replies and files keep one exact form.
//
// Reading: Parse, then Decode an object into fields. Parse takes what Go's reader takes:
// nesting to 10,000 levels, and an escaped lone surrogate or a byte that is not UTF-8 read
// as U+FFFD. Decoding is lenient: unknown members are ignored, and a member name matches a
// field exactly or, failing that, without regard to letter case. A member of the wrong type
// is skipped and reported as the first error, while the other members are still decoded;
// null leaves a field as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "base/error.h"

namespace base::json {

class Writer {
 public:
  // indent: spaces per level, 0 for the compact form.
  explicit Writer(int indent = 0) : indent_(indent) {}

  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view name);
  Writer& String(std::string_view s);
  Writer& Bool(bool b);
  Writer& Int(int64_t n);
  Writer& Double(double d);
  Writer& Null();
  // An already encoded JSON value, inserted as it is.
  Writer& Raw(std::string_view json);

  // Key followed by a value, the common case.
  Writer& Member(std::string_view name, std::string_view s) { return Key(name).String(s); }
  Writer& Member(std::string_view name, const char* s) { return Key(name).String(s); }
  Writer& Member(std::string_view name, bool b) { return Key(name).Bool(b); }
  Writer& Member(std::string_view name, int64_t n) { return Key(name).Int(n); }
  Writer& Member(std::string_view name, int n) { return Key(name).Int(n); }
  Writer& Member(std::string_view name, double d) { return Key(name).Double(d); }

  const std::string& Text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();
  void Open(char c);
  void Close(char c);
  void NewLine();

  std::string out_;
  int indent_;
  struct Level {
    bool empty = true;
  };
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

// Appends s as a quoted JSON string with Go's escaping.
void AppendQuoted(std::string& out, std::string_view s);
// Go's formatting of a float64 ('f' between 1e-6 and 1e21, else shortest exponent form).
std::string FormatDouble(double d);

Result<boost::json::value> Parse(std::string_view text);

// One field of a decoded object: its JSON name and where the value goes. A custom
// target receives the member's value and returns an error for a wrong shape.
using CustomField = std::function<Error(const boost::json::value&)>;
struct Field {
  std::string_view name;
  std::variant<std::string*, bool*, int64_t*, double*, CustomField> target;
};

// Decodes an object (or null, which changes nothing) into fields; anything else fails.
Error Decode(const boost::json::value& v, std::initializer_list<Field> fields);
// Parse and Decode in one step.
Error DecodeText(std::string_view text, std::initializer_list<Field> fields);

}  // namespace base::json
