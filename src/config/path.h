// Where the configuration file lies: nuvro/client.json under $XDG_CONFIG_HOME, else under
// ~/.config; relative to the current folder when neither can be determined.
#pragma once

#include <string>
#include <string_view>

namespace config {

// The rule behind FilePath, for the given environment. A relative $XDG_CONFIG_HOME is
// ignored, as the XDG base directory rules ask.
std::string filePathFor(std::string_view xdgConfigHome, std::string_view home);

}  // namespace config
