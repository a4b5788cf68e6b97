// A request router with the rules of Go's http.ServeMux: a pattern without a trailing "/"
// matches that path exactly, one with a trailing "/" matches every path below it, and the
// longest match wins. Before matching, a path with ".", ".." or "//" elements is redirected
// to its clean form, and the path of a "/"-pattern without its slash to the path with it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "httpd/listener.h"

namespace httpd {

// Where a handler runs: one that may wait on anything outside the process (the network,
// the keyring, a child process) on the server's pool; one that only computes, briefly, on
// its event loop.
enum class Runs { onPool, onLoop };

class Mux {
 public:
  void Handle(const std::string& pattern, Handler handler, Runs runs = Runs::onPool);
  void Serve(ResponseWriter& w, Request& r) const;
  // Whether serving r may block (httpd::Server's routing): redirects and 404s never do.
  bool MayBlock(const Request& r) const;

 private:
  struct Route {
    Handler handler;
    Runs runs;
  };
  // The route for r's path, or null; redirect is set when the path must be redirected.
  const Route* route(const Request& r, std::string* redirect) const;
  const Route* match(const std::string& path) const;
  bool redirectsToSlash(const std::string& path) const;

  std::unordered_map<std::string, Route> exact_;
  // Patterns ending in "/", longest first.
  std::vector<std::pair<std::string, Route>> prefixes_;
};

// Go's path.Clean, keeping a trailing slash as the mux does.
std::string CleanPath(const std::string& p);
// Whether CleanPath(p) == p, found without building it (most request paths are clean).
bool IsCleanPath(std::string_view p);
// Sets the Location header; a location too long for a header field is answered 414 instead,
// and false returned.
bool SetLocation(ResponseWriter& w, const std::string& location);
// Go's http.Redirect for a path on this server: Location, and a short HTML body for GET.
void Redirect(ResponseWriter& w, const Request& r, const std::string& location, unsigned status);

}  // namespace httpd
