/*
 * Reads the softphone's data from the Ostrel server through a session. The SIP account is decoded
 * and checked for completeness. Preferences and call history are forwarded to fixed server paths.
 * The PBX authority and host come from the session's current settings.
 */
#include "ostrel/softphone.h"

#include "base/quote.h"
#include "config/address.h"
#include "ostrel/authority.h"
#include "ostrel/ostrel_request.h"

namespace ostrel {

base::Result<Account> FetchAccount(Session& session, const base::Context& ctx) {
  auto a = session.Call(ctx, "GET", "/api/system/pbx/softphone-config", kCallReadLimit,
                        std::nullopt);
  if (!a) return base::Fail(a.error());
  if (a->status != 200) {
    return base::Fail("Ostrel refused the softphone configuration (HTTP " +
                      std::to_string(a->status) + ")");
  }
  auto account = decodeAccount(a->body);
  if (!account) {
    return base::Fail(base::Error::Wrap("unreadable softphone configuration", account.error()));
  }
  // A configured account with an empty extension or password fails here instead of being returned;
  // an unconfigured account passes with whatever it carries.
  if (account->Configured && (account->Extension.empty() || account->Password.empty())) {
    return base::Fail("Ostrel returned an incomplete softphone configuration");
  }
  return account;
}

base::Result<Answer> Passthrough(Session& session, const base::Context& ctx,
                                 std::string_view method, std::string_view name,
                                 const std::optional<std::string>& body) {
  std::string_view path;
  // Only these two names map to paths. Any other name fails before a request is sent, so the
  // caller's method and body can reach only these two server paths.
  if (name == "prefs") {
    path = "/api/system/pbx/softphone-prefs";
  } else if (name == "history") {
    path = "/api/system/pbx/softphone-cdr";
  } else {
    return base::Fail("unknown endpoint " + base::Quote(name));
  }
  return session.Call(ctx, method, path, kCallReadLimit, body);
}

std::string PBXHost(const Session& session) {
  return config::Authority(session.CurrentSettings().PBX, "443");
}

std::string PBXDomain(const Session& session) { return hostname(PBXHost(session)); }

}  // namespace ostrel
