/*
 * Bundles the autostart entry's functions into one Ops record.
 */
#include "autostart/ops.h"

#include "autostart/autostart.h"

namespace autostart {

Ops EntryOps() { return Ops{Supported, Enabled, Set}; }

}  // namespace autostart
