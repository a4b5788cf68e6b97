// Media types and dispositions as they appear in Content-Type and Content-Disposition
// headers (RFC 2045, 2183, 2231): "type/subtype" or a lone token such as "form-data",
// followed by ";"-separated parameters. The type and the parameter names come back in lower
// case; values are tokens or quoted strings. Inside a quoted string a backslash escapes only
// a special character ("\\", "\""); before any other it is kept, as browsers send Windows
// paths unescaped. RFC 2231 forms (name*=utf-8''..., name*0, name*1*) are joined and
// decoded, and override the plain parameter. A trailing ";" is allowed; a parameter named
// twice with different values is not.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

struct MediaType {
  std::string type;  // lower case: "text/plain", "form-data"
  std::map<std::string, std::string> params;
};

Result<MediaType> ParseMediaType(std::string_view v);

// RFC 2045's special characters, and the characters a token is made of: printable ASCII
// other than space and the specials.
bool IsTSpecial(char c);
bool IsTokenChar(char c);

}  // namespace base
