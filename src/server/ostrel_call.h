// The context of a call to the Ostrel server made for a request of the interface. A read
// (GET) ends when the interface goes away. Any other method is a write the interface started:
// it is carried through even if the interface stops waiting, for up to 120 seconds.
#pragma once

#include "base/context.h"
#include "httpd/request.h"

namespace server {

base::Context ostrelCallContext(const httpd::Request& r);

}  // namespace server
