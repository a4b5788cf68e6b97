// The autostart entry's place and content, apart from the process's environment so that
// each rule can be tried with any input.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace autostart {

inline constexpr std::string_view kEntryName = "it.tesvan.nuvro.client.desktop";

// The entry's path: under xdgConfigHome when it is absolute, else under home's .config;
// "no home directory to put an autostart entry in" when neither gives a folder.
base::Result<std::string> entryPathFor(std::string_view xdgConfigHome, std::string_view home);
// The entry that runs executable with "--autostart".
std::string entryText(std::string_view executable);
// The Exec value that runs executable with "--autostart", quoted and escaped by the
// desktop-entry rules so that any path comes back unchanged to the program that runs it.
std::string execLine(std::string_view executable);
// Whether an entry says it is not to run (Hidden=true or X-GNOME-Autostart-enabled=false in
// its [Desktop Entry] group).
bool switchedOff(std::string_view text);

}  // namespace autostart
