/*
 * Percent-decoding, path escaping for Location headers, HTML escaping, and raw query parsing.
 * Unescape decodes escapes and, in query mode, turns '+' into a space, returning nothing on a bad
 * escape. ParseQuery splits the query on '&', drops any pair that holds ';' or fails to decode and
 * records that it did so, and keeps the remaining pairs in order. QueryValue and QueryValues both
 * read through ParseQuery.
 */
#include "httpd/escape.h"

#include "base/strings.h"

namespace httpd {
namespace {

// Returns -1 for a non-hex character, which Unescape treats as a malformed escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters this predicate accepts pass through base::PercentEscape unchanged; all others are
// escaped.
bool KeptInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '~':
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> Unescape(std::string_view s, bool query) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // A '%' needs two characters after it. In "a%4" (size 3) i is 1 and i+2 = 3 >= 3, so nothing
      // is returned; in "%41" i+2 = 2 < 3, which decodes to 'A'.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For example, %6D gives 6*16 + 13 = 109, which is 'm'.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && query) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string EscapePath(std::string_view path) { return base::PercentEscape(path, KeptInPath); }

std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

ParsedQuery ParseQuery(std::string_view rawQuery) {
  ParsedQuery out;
  while (!rawQuery.empty()) {
    size_t amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    // A semicolon anywhere drops the whole pair and marks the query malformed.
    if (pair.find(';') != std::string_view::npos) {
      out.malformed = true;
      continue;
    }
    // Empty pairs from "&&" or a trailing '&' are skipped without marking the query malformed.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto key = Unescape(pair.substr(0, eq), true);
    // Without '=' the key is the whole pair and the value is "".
    auto value = Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!key || !value) {
      out.malformed = true;
      continue;
    }
    out.pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return out;
}

std::optional<std::string> QueryValue(std::string_view rawQuery, std::string_view key) {
  for (auto& [k, v] : ParseQuery(rawQuery).pairs) {
    // Only the first match counts; later values of the same key are ignored.
    if (k == key) return std::move(v);
  }
  return std::nullopt;
}

std::map<std::string, std::vector<std::string>> QueryValues(std::string_view rawQuery) {
  std::map<std::string, std::vector<std::string>> out;
  for (auto& [k, v] : ParseQuery(rawQuery).pairs) out[std::move(k)].push_back(std::move(v));
  return out;
}

}  // namespace httpd
