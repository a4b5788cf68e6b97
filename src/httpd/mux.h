// A request router with the rules of Go's http.ServeMux: a pattern without a trailing "/"
// matches that path exactly, one with a trailing "/" matches every path below it, and the
// longest match wins. Before matching, a path with ".", ".." or "//" elements is redirected
// to its clean form, and the path of a "/"-pattern without its slash to the path with it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "httpd/listener.h"

namespace httpd {

class Mux {
 public:
  void Handle(const std::string& pattern, Handler handler);
  void Serve(ResponseWriter& w, Request& r) const;

 private:
  const Handler* match(const std::string& path) const;
  bool redirectsToSlash(const std::string& path) const;

  std::map<std::string, Handler> exact_;
  // Patterns ending in "/", longest first.
  std::vector<std::pair<std::string, Handler>> prefixes_;
};

// Go's path.Clean, keeping a trailing slash as the mux does.
std::string CleanPath(const std::string& p);
// Go's http.Redirect for a path on this server: Location, and a short HTML body for GET.
void Redirect(ResponseWriter& w, const Request& r, const std::string& location, unsigned status);

}  // namespace httpd
