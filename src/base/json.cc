#include "base/json.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <boost/json/parse.hpp>

#include "base/strings.h"
#include "base/utf8.h"

namespace base::json {

namespace {

// ASCII that goes into a JSON string as it is.
bool Plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t i = 0;
  while (i < s.size() && Plain(static_cast<unsigned char>(s[i]))) ++i;
  if (i == s.size()) {
    // Nothing to escape, the common case: one append.
    size_t at = out.size();
    out.resize(at + s.size() + 2);
    out[at] = '"';
    s.copy(&out[at + 1], s.size());
    out.back() = '"';
    return;
  }
  out += '"';
  i = 0;
  while (i < s.size()) {
    // A run that needs nothing done goes in whole.
    size_t plain = i;
    while (plain < s.size() && Plain(static_cast<unsigned char>(s[plain]))) ++plain;
    out.append(s, i, plain - i);
    i = plain;
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          // Controls, and the three characters that could end a script or start markup.
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Multi-byte sequence: copy when well formed, else one U+FFFD per bad byte.
    auto rune = DecodeRune(s, i);
    if (!rune) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    uint32_t cp = rune->value;
    size_t len = rune->size;
    if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

std::string FormatDouble(double d) {
  if (!std::isfinite(d)) return "null";
  char buf[64];
  double a = std::fabs(d);
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  auto r = std::to_chars(buf, buf + sizeof buf, d,
                         exp ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  // Go writes e-7 where C++ writes e-07.
  size_t n = s.size();
  if (exp && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') {
    s.erase(n - 2, 1);
  }
  return s;
}

void Writer::NewLine() {
  out_ += '\n';
  out_.append(levels_.size() * static_cast<size_t>(indent_), ' ');
}

void Writer::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().empty) out_ += ',';
  levels_.back().empty = false;
  if (indent_ > 0) NewLine();
}

void Writer::Open(char c) {
  // A document takes room for a small one at once rather than growing into it.
  if (out_.empty()) out_.reserve(256);
  BeforeValue();
  out_ += c;
  levels_.push_back({});
}

void Writer::Close(char c) {
  bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty && indent_ > 0) NewLine();
  out_ += c;
}

Writer& Writer::BeginObject() { Open('{'); return *this; }
Writer& Writer::EndObject() { Close('}'); return *this; }
Writer& Writer::BeginArray() { Open('['); return *this; }
Writer& Writer::EndArray() { Close(']'); return *this; }

Writer& Writer::Key(std::string_view name) {
  BeforeValue();
  AppendQuoted(out_, name);
  out_ += ':';
  if (indent_ > 0) out_ += ' ';
  afterKey_ = true;
  return *this;
}

Writer& Writer::String(std::string_view s) {
  BeforeValue();
  AppendQuoted(out_, s);
  return *this;
}

Writer& Writer::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::Int(int64_t n) {
  BeforeValue();
  out_ += std::to_string(n);
  return *this;
}

Writer& Writer::Double(double d) {
  BeforeValue();
  out_ += FormatDouble(d);
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

Writer& Writer::Raw(std::string_view json) {
  BeforeValue();
  out_ += json;
  return *this;
}

namespace {

// Go's reader nests objects and arrays this deep and no deeper.
constexpr size_t kMaxDepth = 10000;

std::optional<uint32_t> Hex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return std::nullopt;
  uint32_t v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + i + 4, v, 16);
  if (r.ec != std::errc() || r.ptr != s.data() + i + 4) return std::nullopt;
  return v;
}

bool IsSurrogate(uint32_t u) { return u >= 0xd800 && u <= 0xdfff; }

// Whether text[i] starts "\uD8xx\uDCxx", a well-formed surrogate pair.
bool IsSurrogatePair(std::string_view text, size_t i) {
  auto high = Hex4(text, i + 2);
  if (!high || *high >= 0xdc00 || text.substr(i + 6, 2) != "\\u") return false;
  auto low = Hex4(text, i + 8);
  return low && *low >= 0xdc00 && *low <= 0xdfff;
}

// Boost.JSON 1.81 refuses an escaped surrogate that is not half of a pair, and refuses or
// keeps bytes that are not UTF-8; Go's reader turns each into U+FFFD. Rewriting them in
// the text gives Go's strings and keeps every syntax rule: neither can stand outside a
// string, and the rewritten form cannot either. Nothing is copied when nothing changes.
std::optional<std::string> AsGoReadsIt(std::string_view text) {
  std::optional<std::string> out;
  size_t copied = 0;
  auto replace = [&](size_t at, size_t length, std::string_view with) {
    if (!out) out.emplace();
    out->append(text.substr(copied, at - copied)).append(with);
    copied = at + length;
  };
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      if (text.substr(i + 1, 1) == "u") {
        auto unit = Hex4(text, i + 2);
        if (unit && IsSurrogate(*unit)) {
          if (IsSurrogatePair(text, i)) {
            i += 12;
            continue;
          }
          replace(i, 6, "\\ufffd");
        }
      }
      // Past the escaped character, so that an escaped backslash starts nothing.
      i += 2;
    } else if (c >= 0x80) {
      auto rune = DecodeRune(text, i);
      if (!rune) replace(i, 1, "\xef\xbf\xbd");
      i += rune ? rune->size : 1;
    } else {
      ++i;
    }
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

Result<boost::json::value> Parse(std::string_view text) {
  std::optional<std::string> rewritten = AsGoReadsIt(text);
  boost::system::error_code ec;
  boost::json::parse_options opts;
  opts.max_depth = kMaxDepth;
  opts.allow_invalid_utf8 = true;  // nothing invalid is left; this spares a second check
  boost::json::value v = boost::json::parse(rewritten ? *rewritten : text, ec, {}, opts);
  if (ec) return Fail("invalid JSON: " + ec.message());
  return v;
}

namespace {

const char* KindName(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::string: return "string";
    case boost::json::kind::bool_: return "bool";
    case boost::json::kind::array: return "array";
    case boost::json::kind::object: return "object";
    case boost::json::kind::null: return "null";
    default: return "number";
  }
}

Error TypeError(const boost::json::value& v, std::string_view field, const char* want) {
  return Error(std::string("json: cannot unmarshal ") + KindName(v) + " into field " +
               std::string(field) + " of type " + want);
}

const Field* FindField(std::string_view key, std::initializer_list<Field> fields) {
  for (const Field& f : fields) {
    if (f.name == key) return &f;
  }
  for (const Field& f : fields) {
    if (EqualFold(f.name, key)) return &f;
  }
  return nullptr;
}

Error Assign(const Field& f, const boost::json::value& v) {
  if (v.is_null()) return {};
  struct Visitor {
    const Field& f;
    const boost::json::value& v;
    Error operator()(std::string* s) const {
      if (!v.is_string()) return TypeError(v, f.name, "string");
      *s = std::string(v.get_string());
      return {};
    }
    Error operator()(bool* b) const {
      if (!v.is_bool()) return TypeError(v, f.name, "bool");
      *b = v.get_bool();
      return {};
    }
    Error operator()(int64_t* n) const {
      if (v.is_int64()) {
        *n = v.get_int64();
      } else if (v.is_uint64() && v.get_uint64() <= static_cast<uint64_t>(INT64_MAX)) {
        *n = static_cast<int64_t>(v.get_uint64());
      } else {
        return TypeError(v, f.name, "integer");
      }
      return {};
    }
    Error operator()(double* d) const {
      if (!v.is_number()) return TypeError(v, f.name, "number");
      *d = v.to_number<double>();
      return {};
    }
    Error operator()(const CustomField& custom) const { return custom(v); }
  };
  return std::visit(Visitor{f, v}, f.target);
}

}  // namespace

Error Decode(const boost::json::value& v, std::initializer_list<Field> fields) {
  if (v.is_null()) return {};
  if (!v.is_object()) return Error(std::string("json: cannot unmarshal ") + KindName(v) + " into object");
  Error first;
  // Members are applied in document order, so a later duplicate wins.
  for (const auto& member : v.get_object()) {
    const Field* f = FindField(member.key(), fields);
    if (f == nullptr) continue;
    Error e = Assign(*f, member.value());
    if (e && !first) first = e;
  }
  return first;
}

Error DecodeText(std::string_view text, std::initializer_list<Field> fields) {
  auto v = Parse(text);
  if (!v) return v.error();
  return Decode(*v, fields);
}

}  // namespace base::json
