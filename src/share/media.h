// Media types of shared items in one normal form, and the type of a file name's extension
// from the system's table (/etc/mime.types of the media-types package), or a small table of
// common types where the system has none.
#pragma once

#include <string>
#include <string_view>

namespace share {

// "type/subtype" in lower case with its parameters sorted by name (names in lower case,
// values quoted or encoded where the grammar needs it); empty when text is empty, is not a
// media type, or has no "/".
std::string MediaType(std::string_view text);

// The media type of name's extension (letter case ignored), in MediaType's form; empty when
// there is no extension or the table does not know it.
std::string TypeOf(std::string_view name);

// What a table in the form of /etc/mime.types says of ext (".pdf", lower case); exposed for
// the tests.
std::string typeInTable(std::string_view table, std::string_view ext);

}  // namespace share
