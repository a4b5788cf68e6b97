// The router: a request reaches a handler only by a clean path (or CONNECT), a redirect
// points at the clean path, keeps the query and its page escapes the address, and following
// a redirect never redirects again. A redirect too long to send is refused instead.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpd/escape.h"
#include "httpd/mux.h"
#include "httpd/recorder.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const httpd::Mux& mux() {
  static const httpd::Mux m = [] {
    httpd::Mux m;
    for (const char* pattern : {"/api/status", "/api/files/", "/api/files/download", "/web/"}) {
      m.Handle(pattern, [pattern](httpd::ResponseWriter& w, httpd::Request&) { (void)w.Write(pattern); });
    }
    return m;
  }();
  return m;
}

httpd::Recorder serve(const std::string& method, const std::string& path, const std::string& query) {
  httpd::Request r(method, path, path, query, {}, 11, nullptr);
  httpd::Recorder w;
  mux().Serve(w, r);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string method = in.PickValueInArray({"GET", "HEAD", "POST", "CONNECT"});
  const std::string query = in.ConsumeRandomLengthString();
  const std::string path = in.ConsumeRemainingBytesAsString();

  httpd::Recorder w = serve(method, path, query);
  if (w.Status() == 414) return 0;  // a redirect too long to send
  if (w.Status() != 301) {
    check(w.Status() == 200 || w.Status() == 404);
    check(w.Status() == 404 || method == "CONNECT" || httpd::CleanPath(path) == path);
    return 0;
  }
  check(method != "CONNECT");
  std::string location = w.HeaderValue("Location");
  // A header value loses its trailing blanks, as on the wire.
  std::string sentQuery = query.substr(0, query.find_last_not_of(" \t") + 1);
  if (!sentQuery.empty()) check(location.ends_with("?" + sentQuery));
  if (method == "GET") check(w.Body().find(httpd::HtmlEscape(location)) != std::string::npos);

  // Escaping leaves no "?" in the path, so the first one starts the query.
  auto target = httpd::Unescape(location.substr(0, location.find('?')), false);
  const std::string clean = httpd::CleanPath(path);
  check(target == clean || target == clean + "/");
  check(serve(method, *target, query).Status() != 301);
  return 0;
}
