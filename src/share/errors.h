// The share inbox's error values. Fixed conditions are sentinels compared with Is; a file
// that is gone is reported by an error that names the item and counts as kGone.
#pragma once

#include <string_view>

#include "base/error.h"

namespace share {

extern const base::Error kNotFound;  // "no such set or item"
extern const base::Error kFolder;    // "folders are not sent, only files"
extern const base::Error kGone;      // "the file is no longer there"
extern const base::Error kTooLarge;  // "the file is larger than the outbox takes"

// "<name>: the file is no longer there", followed by ": <cause>" when there is a cause.
// It Is kGone.
base::Error GoneError(std::string_view name, const base::Error& cause = {});

}  // namespace share
