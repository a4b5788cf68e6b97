// The askpass program through which sudo asks the user for the computer's password: a
// fixed shell script that opens a password dialog on the desktop and prints the answer.
// It lives in $XDG_DATA_HOME/nuvro-client (default ~/.local/share/nuvro-client), and
// preparing it rewrites any other content and sets its mode to 0700.
#pragma once

#include <string>

#include "base/error.h"

namespace vpn {

// The exact bytes of the script.
const std::string& askpassScript();

// The script's path once it is in place, or why it could not be put there.
base::Result<std::string> askpassPath();

}  // namespace vpn
