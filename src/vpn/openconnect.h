// Finding the openconnect program that the root runner may start. Root must never run a
// program an ordinary user can replace, so a candidate counts only when the file it
// resolves to, and every folder above that file, are root's and writable by root alone,
// and when it answers --version with status 0 within 5 seconds. A file that answered once is
// not asked again in this process while it stays the same file, unchanged.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vpn {

// Debian's package first, then local installations.
const std::vector<std::string>& candidates();

// The resolved path of the first usable candidate, or the "openconnect not found" error.
base::Result<std::string> FindOpenconnect();
base::Result<std::string> findOpenconnectIn(const std::vector<std::string>& paths);

// True when path answers --version with status 0 before the 5-second deadline.
bool runs(const std::string& path);

}  // namespace vpn
