// Start at sign-in: an XDG autostart entry, it.tesvan.nuvro.client.desktop in the autostart
// folder of the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), that runs
// this executable with "--autostart" when the user signs in. The setting lives only in that
// file. An entry that an administrator switched off (Hidden=true, or
// X-GNOME-Autostart-enabled=false) counts as off until Set on rewrites it.
#pragma once

#include "base/error.h"

namespace autostart {

// Whether the entry's place can be determined (a configuration or home folder is known).
bool Supported();
// Whether start at sign-in is on: the entry exists, can be read, and is not switched off.
bool Enabled();
// On writes the entry for the running executable (folders 0755, file 0644, replaced
// atomically); off removes it, and an entry that is not there is no error.
base::Error Set(bool on);

}  // namespace autostart
