// The page that the browser shows when the identity provider sends it back to
// /sso/callback: the outcome of the sign-on in one short sentence, in English or Italian,
// styled by the system's light or dark preference, with no script and no links.
#pragma once

#include <string_view>

#include "base/error.h"
#include "httpd/response.h"

namespace server {

// lang "en" picks English; anything else, empty included, Italian. Status 200 without an
// error, 400 with one.
void writeCallbackPage(httpd::ResponseWriter& w, std::string_view lang, const base::Error& err);

}  // namespace server
