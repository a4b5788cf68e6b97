// Start at sign-in as one record of replaceable operations, so that a caller (the local API
// server) can be given another implementation as a whole, a test double for instance.
#pragma once

#include <functional>

#include "base/error.h"

namespace autostart {

struct Ops {
  std::function<bool()> Supported;
  std::function<bool()> Enabled;
  std::function<base::Error(bool on)> Set;
};

// The operations over the XDG autostart entry (autostart.h).
Ops EntryOps();

}  // namespace autostart
