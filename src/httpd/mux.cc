/*
 * Routes requests by path. Handle puts patterns ending in "/" into a prefix list kept longest
 * first, and all others into an exact map. route first redirects unclean paths and paths missing a
 * slash, then tries the exact map before the prefixes. Serve answers a redirect with a 301 to the
 * escaped path with the raw query kept, answers no route with a 404, and otherwise calls the
 * handler. MayBlock runs the same routing to tell whether the chosen handler is marked for the
 * pool.
 */
#include "httpd/mux.h"

#include <algorithm>

#include <boost/beast/http/status.hpp>

#include "httpd/escape.h"
#include "httpd/request_parser.h"

namespace httpd {
namespace {

// path.Clean: one pass over the elements, dropping "." and resolving "..".
std::string Clean(const std::string& p) {
  if (p.empty()) return ".";
  bool rooted = p[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string elem = p.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    // ".." drops the last element. At the top of a relative path it is kept, and at the root it is
    // dropped: "a/../../b" gives "../b", while "/../b" gives "/b".
    if (elem == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back("..");
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // A relative path that cancels out, such as "a/..", gives ".".
  return out.empty() ? "." : out;
}

}  // namespace

std::string CleanPath(const std::string& p) {
  // The path is rooted first so the result always starts with "/".
  if (p.empty()) return "/";
  std::string rooted = p[0] == '/' ? p : "/" + p;
  std::string np = Clean(rooted);
  // Clean drops a trailing slash, so it is put back unless the result is the root: "/a/./" cleans
  // to "/a" and becomes "/a/".
  if (rooted.back() == '/' && np != "/") np += '/';
  return np;
}

bool IsCleanPath(std::string_view p) {
  if (!p.starts_with('/')) return false;
  // Elements are read from after the leading slash. "/" has none and counts as clean.
  for (size_t i = 1; i < p.size();) {
    size_t end = std::min(p.find('/', i), p.size());
    std::string_view elem = p.substr(i, end - i);
    // An empty element is a "//"; one at the very end is the trailing slash CleanPath keeps.
    if ((elem.empty() && end < p.size()) || elem == "." || elem == "..") return false;
    i = end + 1;
  }
  return true;
}

bool SetLocation(ResponseWriter& w, const std::string& location) {
  // Beast's field store cannot hold a longer value.
  if (location.size() > RequestParser::kFieldLimit) {
    Error(w, "414 Request URI Too Long", 414);
    return false;
  }
  w.Header().set("Location", location);
  return true;
}

void Redirect(ResponseWriter& w, const Request& r, const std::string& location, unsigned status) {
  if (!SetLocation(w, location)) return;
  // HEAD gets the Content-Type of the GET reply but no body.
  bool get = r.Method() == "GET";
  if (get || r.Method() == "HEAD") w.Header().set("Content-Type", "text/html; charset=utf-8");
  w.WriteHeader(status);
  if (get) {
    // obsolete_reason gives the standard reason phrase, e.g. "Moved Permanently" for 301.
    std::string reason(boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status)));
    w.Write("<a href=\"" + HtmlEscape(location) + "\">" + reason + "</a>.\n\n");
  }
}

void Mux::Handle(const std::string& pattern, Handler handler, Runs runs) {
  Route route{std::move(handler), runs};
  if (pattern.ends_with('/')) {
    prefixes_.emplace_back(pattern, std::move(route));
    // Sorting by descending length makes the first prefix that match finds the longest one.
    // stable_sort keeps equal lengths in the order they were registered.
    std::stable_sort(prefixes_.begin(), prefixes_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  } else {
    // Registering an exact pattern again replaces its route.
    exact_[pattern] = std::move(route);
  }
}

const Mux::Route* Mux::match(const std::string& path) const {
  if (auto it = exact_.find(path); it != exact_.end()) return &it->second;
  for (const auto& [prefix, route] : prefixes_) {
    if (path.starts_with(prefix)) return &route;
  }
  return nullptr;
}

// Whether path names a "/"-pattern without its slash.
bool Mux::redirectsToSlash(const std::string& path) const {
  if (exact_.contains(path)) return false;
  return std::any_of(prefixes_.begin(), prefixes_.end(), [&](const auto& p) {
    // For example, path "/api/files" matches prefix "/api/files/", which is one byte longer and
    // starts with it.
    return p.first.size() == path.size() + 1 && p.first.starts_with(path);
  });
}

const Mux::Route* Mux::route(const Request& r, std::string* redirect) const {
  const std::string& target = r.Path();
  // A CONNECT target is an authority, not a path, so it skips cleaning and redirects.
  if (r.Method() != "CONNECT") {
    if (!IsCleanPath(target)) {
      std::string clean = CleanPath(target);
      // Adding the slash here redirects "/api/./files" once, straight to "/api/files/", instead of
      // in two hops.
      if (redirectsToSlash(clean)) clean += '/';
      if (clean != target) {
        *redirect = std::move(clean);
        return nullptr;
      }
    } else if (redirectsToSlash(target)) {
      *redirect = target + "/";
      return nullptr;
    }
  }
  return match(target);
}

bool Mux::MayBlock(const Request& r) const {
  std::string redirect;
  const Route* found = route(r, &redirect);
  // A redirect or a 404 leaves found null, so such a request is not sent to the pool.
  return found != nullptr && found->runs == Runs::onPool;
}

void Mux::Serve(ResponseWriter& w, Request& r) const {
  std::string redirect;
  const Route* found = route(r, &redirect);
  if (!redirect.empty()) {
    // The path was decoded, so it is escaped again for Location. The query is still raw and is
    // appended as is.
    std::string location = EscapePath(redirect);
    if (!r.RawQuery().empty()) location += "?" + r.RawQuery();
    Redirect(w, r, location, 301);
    return;
  }
  if (found == nullptr) {
    Error(w, "404 page not found", 404);
    return;
  }
  found->handler(w, r);
}

}  // namespace httpd
