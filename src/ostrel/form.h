// Query and form encoding as Go's url.Values.Encode writes it: keys in byte order, each
// value as key=value joined by "&", escaped with '+' for a space and %XX (upper case) for
// everything but letters, digits and "-_.~".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

using Values = std::map<std::string, std::vector<std::string>>;

std::string queryEscape(std::string_view s);
std::string encodeValues(const Values& values);

}  // namespace ostrel
