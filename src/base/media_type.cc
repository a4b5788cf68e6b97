#include "base/media_type.h"

#include <optional>

#include "base/strings.h"

namespace base {

bool IsTSpecial(char c) { return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos; }

bool IsTokenChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && !IsTSpecial(c);
}

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimLeft(std::string_view v) {
  while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
  return v;
}

// Takes the token at the start of v off it.
std::string_view consumeToken(std::string_view& v) {
  size_t n = 0;
  while (n < v.size() && IsTokenChar(v[n])) ++n;
  std::string_view token = v.substr(0, n);
  v.remove_prefix(n);
  return token;
}

Error checkType(std::string_view s) {
  std::string_view type = consumeToken(s);
  if (type.empty()) return Error("mime: no media type");
  if (s.empty()) return {};
  if (s.front() != '/') return Error("mime: expected slash after first token");
  s.remove_prefix(1);
  if (consumeToken(s).empty()) return Error("mime: expected token after slash");
  if (!s.empty()) return Error("mime: unexpected content after media subtype");
  return {};
}

// The quoted string at the start of v (which begins with '"'), taken off v; nothing when it
// does not close or holds a line break.
std::optional<std::string> consumeQuoted(std::string_view& v) {
  std::string out;
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') {
      v.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < v.size() && IsTSpecial(v[i + 1])) {
      out += v[++i];
      continue;
    }
    if (c == '\r' || c == '\n') return std::nullopt;
    out += c;
  }
  return std::nullopt;
}

struct Param {
  std::string name;
  std::string value;
};

// "; name=value" at the start of v, taken off v; nothing (v unchanged) when v does not
// start with one.
std::optional<Param> consumeParam(std::string_view& v) {
  std::string_view rest = trimLeft(v);
  if (rest.empty() || rest.front() != ';') return std::nullopt;
  rest = trimLeft(rest.substr(1));
  std::string name = ToLower(consumeToken(rest));
  if (name.empty()) return std::nullopt;
  rest = trimLeft(rest);
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest = trimLeft(rest.substr(1));
  std::string value;
  if (!rest.empty() && rest.front() == '"') {
    auto quoted = consumeQuoted(rest);
    if (!quoted) return std::nullopt;
    value = std::move(*quoted);
  } else {
    value = consumeToken(rest);
    if (value.empty()) return std::nullopt;
  }
  v = rest;
  return Param{std::move(name), std::move(value)};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded; nothing when a '%' is not followed by two hexadecimal digits.
std::optional<std::string> percentUnescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
    i += 2;
  }
  return out;
}

// An RFC 2231 value "charset'language'%XX...", for the charsets that need no conversion.
std::optional<std::string> decodeExtended(std::string_view v) {
  size_t first = v.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = v.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string charset = ToLower(v.substr(0, first));
  if (charset != "us-ascii" && charset != "utf-8") return std::nullopt;
  return percentUnescape(v.substr(second + 1));
}

// The value of name from its RFC 2231 pieces (name*, or name*0, name*1*, ...), if any.
std::optional<std::string> joinPieces(const std::string& name,
                                      const std::map<std::string, std::string>& pieces) {
  if (auto whole = pieces.find(name + "*"); whole != pieces.end()) return decodeExtended(whole->second);
  std::string out;
  bool any = false;
  for (size_t n = 0;; ++n) {
    std::string plain = name + "*" + std::to_string(n);
    if (auto p = pieces.find(plain); p != pieces.end()) {
      out += p->second;
    } else if (auto e = pieces.find(plain + "*"); e != pieces.end()) {
      // Only the first piece names the charset; the others are bare %XX text.
      out += (n == 0 ? decodeExtended(e->second) : percentUnescape(e->second)).value_or("");
    } else {
      break;
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace

Result<MediaType> ParseMediaType(std::string_view v) {
  std::string_view head = v.substr(0, v.find(';'));
  MediaType m;
  m.type = ToLower(TrimSpace(head));
  if (Error e = checkType(m.type)) return Fail(e);

  // RFC 2231 pieces by the name they build ("filename" for "filename*0*").
  std::map<std::string, std::map<std::string, std::string>> pieces;
  std::string_view rest = v.substr(head.size());
  while (!(rest = trimLeft(rest)).empty()) {
    auto p = consumeParam(rest);
    if (!p) {
      if (TrimSpace(rest) == ";") break;
      return Fail("mime: invalid media parameter");
    }
    size_t star = p->name.find('*');
    auto& into = star == std::string::npos ? m.params : pieces[p->name.substr(0, star)];
    auto [at, added] = into.emplace(p->name, p->value);
    if (!added && at->second != p->value) return Fail("mime: duplicate parameter name");
  }
  for (const auto& [name, parts] : pieces) {
    if (auto joined = joinPieces(name, parts)) m.params[name] = std::move(*joined);
  }
  return m;
}

}  // namespace base
