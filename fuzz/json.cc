// The lenient JSON reader and the writer: whatever parses is written in a form that parses
// to the same value and writes back identically, numbers keep their value, and decoding into
// fields of every kind never fails other than with an error.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "base/json.h"

namespace {

void write(base::json::Writer& w, const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::object:
      w.BeginObject();
      for (const auto& member : v.get_object()) {
        w.Key(member.key());
        write(w, member.value());
      }
      w.EndObject();
      break;
    case boost::json::kind::array:
      w.BeginArray();
      for (const auto& item : v.get_array()) write(w, item);
      w.EndArray();
      break;
    case boost::json::kind::string: w.String(v.get_string()); break;
    case boost::json::kind::bool_: w.Bool(v.get_bool()); break;
    case boost::json::kind::int64: w.Int(v.get_int64()); break;
    case boost::json::kind::uint64: w.Raw(std::to_string(v.get_uint64())); break;
    case boost::json::kind::double_: w.Double(v.get_double()); break;
    case boost::json::kind::null: w.Null(); break;
  }
}

std::string text(const boost::json::value& v, int indent) {
  base::json::Writer w(indent);
  write(w, v);
  return w.Take();
}

void checkDoubles(const boost::json::value& v) {
  if (v.is_double() && std::isfinite(v.get_double())) {
    std::string s = base::json::FormatDouble(v.get_double());
    double back = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), back);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || back != v.get_double()) std::abort();
  } else if (v.is_array()) {
    for (const auto& item : v.get_array()) checkDoubles(item);
  } else if (v.is_object()) {
    for (const auto& member : v.get_object()) checkDoubles(member.value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  std::string s;
  bool b = false;
  int64_t n = 0;
  double d = 0;
  (void)base::json::DecodeText(in, {{"s", &s}, {"b", &b}, {"n", &n}, {"d", &d},
                                    {"custom", [](const boost::json::value&) { return base::Error(); }}});

  auto v = base::json::Parse(in);
  if (!v) return 0;
  checkDoubles(*v);
  std::string compact = text(*v, 0);
  auto again = base::json::Parse(compact);
  if (!again || text(*again, 0) != compact) std::abort();
  auto indented = base::json::Parse(text(*v, 2));
  if (!indented || *indented != *again) std::abort();
  return 0;
}
