#include "httpd/mux.h"

#include <algorithm>

#include <boost/beast/http/status.hpp>

#include "httpd/escape.h"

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
  return out.empty() ? "." : out;
}

}  // namespace

std::string CleanPath(const std::string& p) {
  if (p.empty()) return "/";
  std::string rooted = p[0] == '/' ? p : "/" + p;
  std::string np = Clean(rooted);
  if (rooted.back() == '/' && np != "/") np += '/';
  return np;
}

void Redirect(ResponseWriter& w, const Request& r, const std::string& location, unsigned status) {
  w.Header().set("Location", location);
  bool get = r.Method() == "GET";
  if (get || r.Method() == "HEAD") w.Header().set("Content-Type", "text/html; charset=utf-8");
  w.WriteHeader(status);
  if (get) {
    std::string reason(boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status)));
    w.Write("<a href=\"" + HtmlEscape(location) + "\">" + reason + "</a>.\n\n");
  }
}

void Mux::Handle(const std::string& pattern, Handler handler) {
  if (pattern.ends_with('/')) {
    prefixes_.emplace_back(pattern, std::move(handler));
    std::stable_sort(prefixes_.begin(), prefixes_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  } else {
    exact_[pattern] = std::move(handler);
  }
}

const Handler* Mux::match(const std::string& path) const {
  if (auto it = exact_.find(path); it != exact_.end()) return &it->second;
  for (const auto& [prefix, handler] : prefixes_) {
    if (path.starts_with(prefix)) return &handler;
  }
  return nullptr;
}

bool Mux::redirectsToSlash(const std::string& path) const {
  if (exact_.contains(path)) return false;
  std::string slashed = path + "/";
  return std::any_of(prefixes_.begin(), prefixes_.end(),
                     [&](const auto& p) { return p.first == slashed; });
}

void Mux::Serve(ResponseWriter& w, Request& r) const {
  std::string target = r.Path();
  if (r.Method() != "CONNECT") {
    std::string clean = CleanPath(target);
    if (redirectsToSlash(clean)) clean += '/';
    if (clean != target) {
      std::string location = EscapePath(clean);
      if (!r.RawQuery().empty()) location += "?" + r.RawQuery();
      Redirect(w, r, location, 301);
      return;
    }
  }
  const Handler* h = match(target);
  if (h == nullptr) {
    Error(w, "404 page not found", 404);
    return;
  }
  (*h)(w, r);
}

}  // namespace httpd
