// The three small calls that sit directly on the session: the softphone account, the
// feature list and the softphone's pass-through.
#include "base/quote.h"
#include "ostrel/client.h"
#include "ostrel/errors.h"

namespace ostrel {
namespace {

constexpr size_t kCallReadLimit = 4 << 20;

}  // namespace

base::Result<ostrel::Account> Client::Account(const base::Context& ctx) {
  auto a = callUpTo(ctx, "GET", "/api/system/pbx/softphone-config", kCallReadLimit, std::nullopt);
  if (!a) return base::Fail(a.error());
  if (a->status != 200) {
    return base::Fail("Ostrel refused the softphone configuration (HTTP " +
                      std::to_string(a->status) + ")");
  }
  auto account = decodeAccount(a->body);
  if (!account) {
    return base::Fail(base::Error::Wrap("unreadable softphone configuration", account.error()));
  }
  if (account->Configured && (account->Extension.empty() || account->Password.empty())) {
    return base::Fail("Ostrel returned an incomplete softphone configuration");
  }
  return account;
}

ostrel::Features Client::Features(const base::Context& ctx) {
  auto a = callUpTo(ctx, "GET", "/api/system/client/features", kCallReadLimit, std::nullopt);
  // An answer too large to read is as unusable as one that does not decode.
  if (!a && a.error().Is(kTooLarge)) return UnknownFeatures("serverError");
  if (!a) return UnknownFeatures(featureReason(a.error()));
  if (a->status == 200) {
    if (auto f = decodeFeatures(a->body)) {
      f->Known = true;
      return *f;
    }
  }
  return UnknownFeatures(a->status == 401 ? "rejected" : "serverError");
}

base::Result<Answer> Client::Passthrough(const base::Context& ctx, std::string_view method,
                                         std::string_view name, std::optional<std::string> body) {
  std::string_view path;
  if (name == "prefs") {
    path = "/api/system/pbx/softphone-prefs";
  } else if (name == "history") {
    path = "/api/system/pbx/softphone-cdr";
  } else {
    return base::Fail("unknown endpoint " + base::Quote(name));
  }
  return callUpTo(ctx, method, path, kCallReadLimit, body);
}

}  // namespace ostrel
