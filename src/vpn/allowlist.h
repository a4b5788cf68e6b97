// The administrator's list of VPN servers a user of this computer may connect to. No file
// means no limit; a file that is not root's alone, or that holds an invalid entry, refuses
// every server. Every refusal's text begins with "serverNotAllowed:".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vpn {

inline constexpr const char* kAllowlistPath = "/etc/nuvro-client/vpn-servers";

// Wrapped by the errors of a read that the system refused for lack of permission, which the
// unprivileged client tolerates because the root runner reads the list again.
extern const base::Error kPermissionDenied;

// Entries of the file text, each a valid server; an empty list allows nothing.
base::Result<std::vector<std::string>> ParseServerList(std::string_view text);
// Lower-case host without one trailing dot, ":" and the port (443 when absent or unusable).
std::string canonicalServer(std::string_view server);
bool ServerAllowed(std::string_view server, const std::vector<std::string>& list);

// The list at path, or nullopt when there is no file there. The file is opened once,
// without following a final link, and its ownership is checked on that descriptor.
base::Result<std::optional<std::vector<std::string>>> readAllowlist(const std::string& path);
// Empty when the list at path allows server.
base::Error checkAllowedIn(const std::string& path, std::string_view server);
base::Error notAllowed(std::string_view server);
// Whether e is one of this list's refusals.
bool IsNotAllowed(const base::Error& e);

}  // namespace vpn
