// The token guards of the local API. Each compares the presented token with the run's token
// in constant time and calls the handler only on a match.
//   auth:       "Authorization: Bearer <token>" (or the bare token); refusal 401 JSON.
//   authQuery:  ?token=<token>, for addresses the web view loads itself; refusal 401 text.
//   authEither: the header, else the query; refusal 401 JSON.
#pragma once

#include <string>
#include <string_view>

#include "httpd/listener.h"

namespace server {

// True when a equals b; the time taken does not depend on where they differ.
bool tokenMatches(std::string_view presented, std::string_view token);

httpd::Handler auth(std::string token, httpd::Handler h);
httpd::Handler authQuery(std::string token, httpd::Handler h);
httpd::Handler authEither(std::string token, httpd::Handler h);

}  // namespace server
