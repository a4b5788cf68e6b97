// The installation identity: a random version-4 UUID kept in "install-id" beside the
// configuration file, made on first use. Safe against another process making one at the
// same moment. Never fails: an identity that can be neither read nor made is "".
#pragma once

#include <string>

namespace config {

std::string InstallID();
// The identity kept in dir (created with mode 0700 when needed).
std::string InstallIDIn(const std::string& dir);

}  // namespace config
