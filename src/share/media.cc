/*
 * Normalizes media-type strings and maps file-name extensions to types. TypeOf searches the table
 * from systemTable, which is built once from /etc/mime.types or, if that cannot be read, from
 * kBuiltinTable. lookUp takes the text after the last dot of the last path element and passes the
 * table's type through MediaType, so a found type always comes back in that normal form. MediaType
 * writes each parameter through appendValue, which picks a bare token, a quoted string or the RFC
 * 2231 encoded form.
 */
#include "share/media.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "base/file.h"
#include "base/media_type.h"
#include "base/strings.h"
#include "base/utf8.h"

namespace share {
namespace {

constexpr const char* kSystemTable = "/etc/mime.types";

// Used when the system has no table.
constexpr std::string_view kBuiltinTable = R"(application/json json
application/pdf pdf
application/wasm wasm
application/zip zip
image/avif avif
image/gif gif
image/jpeg jpeg jpg
image/png png
image/svg+xml svg
image/webp webp
text/calendar ics
text/css css
text/html htm html
text/javascript js mjs
text/plain txt
text/vcard vcf
text/xml xml
)";

bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), base::IsTokenChar);
}

// Whether a value holds a character outside printable ASCII (a tab aside), which only the
// RFC 2231 form can carry.
bool needsEncoding(std::string_view v) {
  for (size_t i = 0; i < v.size();) {
    auto r = base::DecodeRune(v, i);
    if (!r) return true;
    if ((r->value < ' ' || r->value > '~') && r->value != '\t') return true;
    i += r->size;
  }
  return false;
}

void appendValue(std::string& out, std::string_view v) {
  if (needsEncoding(v)) {
    out += "*=utf-8''";
    // The predicate keeps token characters other than *, ' and %, which have meaning in this form;
    // the test expects caffè to come out as caff%C3%A8.
    out += base::PercentEscape(v, [](unsigned char c) {
      return base::IsTokenChar(static_cast<char>(c)) && c != '*' && c != '\'' && c != '%';
    });
    return;
  }
  out += '=';
  // A value with a space, such as "a b", is not a token and takes the quoted form.
  if (isToken(v)) {
    out += v;
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

using Table = std::map<std::string, std::string, std::less<>>;

// Extension (".pdf") to type; a later line wins over an earlier one.
Table parseTable(std::string_view text) {
  Table table;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string type, ext;
    // A line whose first word starts with '#' is a comment. On other lines a word starting with
    // '#' ends the extensions. The map assignment lets a later line replace an earlier one.
    if (!(fields >> type) || type.starts_with('#')) continue;
    while (fields >> ext && !ext.starts_with('#')) table["." + base::ToLower(ext)] = type;
  }
  return table;
}

const Table& systemTable() {
  // Built once, on first use, in a function-local static, so later changes to the file are not
  // seen. A readable but empty file gives an empty table, not the built-in one.
  static const Table table = [] {
    auto text = base::ReadFile(kSystemTable);
    return parseTable(text ? *text : kBuiltinTable);
  }();
  return table;
}

std::string lookUp(const Table& table, std::string_view name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // No dot, or a dot only in a directory part ("a.pdf/noext"), means no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  auto it = table.find(base::ToLower(name.substr(dot)));
  return it == table.end() ? "" : MediaType(it->second);
}

}  // namespace

std::string MediaType(std::string_view text) {
  text = base::TrimSpace(text);
  if (text.empty()) return "";
  auto parsed = base::ParseMediaType(text);
  if (!parsed || parsed->type.find('/') == std::string::npos) return "";
  std::string out = parsed->type;
  for (const auto& [name, value] : parsed->params) {  // a map: sorted by name
    if (!isToken(name)) return "";
    out += "; " + name;
    appendValue(out, value);
  }
  return out;
}

std::string TypeOf(std::string_view name) { return lookUp(systemTable(), name); }

std::string typeInTable(std::string_view table, std::string_view ext) {
  return lookUp(parseTable(table), ext);
}

}  // namespace share
