// Passwords and sign-in refresh tokens, kept in the desktop's keyring (the Secret Service on
// the D-Bus session bus), never anywhere else. Each secret is one item of the default
// collection, found by its attributes "service" and "account" and labelled "Nuvro Client".
// Passwords live under service "nuvro-client", tokens under "nuvro-client-sso"; the key is
// the account. Nothing is kept between calls; any thread may call. A secret is kept up to
// its first NUL byte.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace secret {

inline constexpr const char* kPasswordService = "nuvro-client";
inline constexpr const char* kTokenService = "nuvro-client-sso";
inline constexpr const char* kLabel = "Nuvro Client";

// "no stored password": nothing is kept under the key, for tokens as for passwords. Any
// other failure is "keychain <store|lookup|delete> failed: <why> (<domain> <code>)", or
// without ": <why>" when the keyring gave no reason.
extern const base::Error kNoStoredPassword;

base::Error Set(std::string_view key, std::string_view password);
base::Result<std::string> Get(std::string_view key);
// Whether Get would succeed; a keyring failure answers false too.
bool Has(std::string_view key);
// Deleting what is not there is no error.
base::Error Delete(std::string_view key);

base::Error SetToken(std::string_view key, std::string_view token);
base::Result<std::string> GetToken(std::string_view key);
base::Error DeleteToken(std::string_view key);

// Whether a Secret Service answers on the session bus (starting it when the bus can).
bool Available();
// Why no keyring can be used, as a sentence; empty when one can.
std::string Problem();

// Whether the password stored under storedUnder serves user: storedUnder is empty or the
// two are equal byte for byte.
bool SameAccount(std::string_view storedUnder, std::string_view user);

}  // namespace secret
