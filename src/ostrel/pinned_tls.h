// The TLS settings of every connection this subsystem makes: TLS 1.2 or later, and instead
// of the library's chain check, the server's Trust deciding in each full handshake. Session
// resumption is off, so that no connection skips the check. A refused handshake leaves the
// Trust's reason in the PinCheck, for the caller's message.
#pragma once

#include <openssl/ssl.h>

#include "base/error.h"
#include "ostrel/trust.h"

namespace ostrel {

struct PinCheck {
  Trust* trust = nullptr;
  base::Error failure;  // why the last handshake was refused; empty when it was not
};

// check must outlive every connection made with ctx.
void configurePinnedTLS(SSL_CTX* ctx, PinCheck* check);

}  // namespace ostrel
