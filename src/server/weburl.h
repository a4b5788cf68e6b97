// The parts of an address that the server's checks need, parsed by the rules of Go's
// net/url.Parse (the rules the interface's links were written against): the scheme in
// lower case, an opaque part ("mailto:x"), user information, the decoded host, the query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace server {

struct WebURL {
  std::string scheme;
  std::string opaque;
  bool hasUser = false;
  std::string host;
  std::string rawQuery;
};

base::Result<WebURL> parseWebURL(std::string_view raw);

// Keys of a query (decoded, in order), as Go's url.ParseQuery reads them; fails on a
// malformed escape or a semicolon.
base::Result<std::vector<std::string>> queryKeys(std::string_view rawQuery);

}  // namespace server
