// URL escaping as Go's net/url does it, for paths in redirects and for query values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httpd {

// Percent-decodes s; in a query, '+' also means a space. Nothing on a malformed escape.
std::optional<std::string> Unescape(std::string_view s, bool query);
// Escapes a decoded path for a Location header, keeping "/" and the characters Go keeps.
std::string EscapePath(std::string_view path);
// Text for HTML: &, <, >, " and ' become entities, as Go's html.EscapeString writes them.
std::string HtmlEscape(std::string_view s);
// A raw query read as Go's url.ParseQuery reads it: the pairs that decode, in order, and
// whether any did not (a malformed escape or a semicolon).
struct ParsedQuery {
  std::vector<std::pair<std::string, std::string>> pairs;
  bool malformed = false;
};
ParsedQuery ParseQuery(std::string_view rawQuery);
// The first value of key in a raw query, decoded; pairs that do not decode are skipped.
std::optional<std::string> QueryValue(std::string_view rawQuery, std::string_view key);
// Every key of a raw query with its values in order, decoded; pairs that do not decode are
// skipped, and a key without "=" has the value "".
std::map<std::string, std::vector<std::string>> QueryValues(std::string_view rawQuery);

}  // namespace httpd
