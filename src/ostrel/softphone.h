// The softphone's data at the Ostrel server, read through a session: its SIP account, its
// preferences and call history, and where its PBX is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/account.h"
#include "ostrel/session.h"
#include "ostrel/transport.h"

namespace ostrel {

// The SIP account; a configured account always has an extension and a password.
base::Result<Account> FetchAccount(Session& session, const base::Context& ctx);
// "prefs" or "history" of the softphone, with the caller's method and body; the server's
// status and body come back unchanged.
base::Result<Answer> Passthrough(Session& session, const base::Context& ctx,
                                 std::string_view method, std::string_view name,
                                 const std::optional<std::string>& body);
// The PBX authority (default port 443), and its host alone (bracketed for IPv6).
std::string PBXHost(const Session& session);
std::string PBXDomain(const Session& session);

}  // namespace ostrel
