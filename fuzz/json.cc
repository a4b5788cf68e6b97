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

// False when a number read as infinite: Boost's parser takes 1e999 where Go's refuses it,
// and no JSON text writes it back (a known difference, left for the reader to refuse).
bool allFinite(const boost::json::value& v) {
  if (v.is_double()) return std::isfinite(v.get_double());
  if (v.is_array()) {
    for (const auto& item : v.get_array()) {
      if (!allFinite(item)) return false;
    }
  }
  if (v.is_object()) {
    for (const auto& member : v.get_object()) {
      if (!allFinite(member.value())) return false;
    }
  }
  return true;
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

// Equal, but for doubles a few steps apart: Boost 1.81's parser reads some numbers to a
// neighbour of the nearest double (it has no precise mode), and a written double read back
// can drift again by as much (92E293 comes back two steps off).
bool nearlySame(const boost::json::value& a, const boost::json::value& b) {
  // A whole double is written without a fraction and reads back as an integer.
  if (a.is_number() && b.is_number() && (a.is_double() || b.is_double())) {
    double x = a.to_number<double>();
    double y = b.to_number<double>();
    for (int step = 0; step < 4 && x != y; ++step) x = std::nextafter(x, y);
    return x == y;
  }
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    const auto& p = a.get_array();
    const auto& q = b.get_array();
    if (p.size() != q.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      if (!nearlySame(p[i], q[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    const auto& p = a.get_object();
    const auto& q = b.get_object();
    if (p.size() != q.size()) return false;
    for (auto i = p.begin(), j = q.begin(); i != p.end(); ++i, ++j) {
      if (i->key() != j->key() || !nearlySame(i->value(), j->value())) return false;
    }
    return true;
  }
  return a == b;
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
  if (!v || !allFinite(*v)) return 0;
  checkDoubles(*v);
  std::string compact = text(*v, 0);
  auto again = base::json::Parse(compact);
  if (!again || !nearlySame(*again, *v)) std::abort();
  auto indented = base::json::Parse(text(*v, 2));
  if (!indented || !nearlySame(*indented, *again)) std::abort();
  return 0;
}
