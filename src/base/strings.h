// Small string helpers shared across subsystems. White space means ASCII white space
// (space, \t, \n, \v, \f, \r); letter case folds ASCII letters only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

std::string_view TrimSpace(std::string_view s);
bool EqualFold(std::string_view a, std::string_view b);
std::string ToLower(std::string_view s);
bool HasPrefixFold(std::string_view s, std::string_view prefix);
std::string HexLower(std::string_view bytes);
// The pieces of s between the separators, empty ones included (so never an empty list).
std::vector<std::string_view> Split(std::string_view s, char sep);
// s with every byte that kept refuses written as %XX (upper-case hex); a space becomes
// spaceAs instead when that is set (a query's '+').
std::string PercentEscape(std::string_view s, bool (*kept)(unsigned char), char spaceAs = 0);

}  // namespace base
