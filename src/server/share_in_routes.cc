/*
 * Answers the share-inbox routes. List writes every set as JSON. In parses the path after the
 * prefix into a set id and an optional item number, then removes a set, removes an item, or serves
 * an item's bytes. The checks run in a fixed order: part count, method, inbox present, set id,
 * item number. So a bad path or method is reported even when there is no inbox. Inbox errors are
 * mapped to statuses in one function.
 */
#include "server/share_in_routes.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/strings.h"
#include "server/attachment.h"
#include "server/reply.h"
#include "share/errors.h"
#include "share/names.h"

namespace server {
namespace {

constexpr std::string_view kPrefix = "/api/share/in/";

// One to nine ASCII digits, nothing else.
std::optional<int64_t> itemNumber(std::string_view s) {
  // With at most nine digits the value stays below 10^9, so the loop cannot overflow. A sign, a
  // space or an empty part fails. "042" gives 42.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

void writeShareInErr(httpd::ResponseWriter& w, const base::Error& e, std::string_view goneName) {
  // Each known inbox error has its own status, and any other error becomes 500 inboxFailed.
  // goneName is sent as "name" in the 410 body.
  if (e.Is(share::kNotFound)) return writeErr(w, 404, "notFound");
  if (e.Is(share::kFolder)) return writeErr(w, 409, "folder");
  if (e.Is(share::kGone)) {
    return writeJSON(w, 410, base::json::Writer()
                                 .BeginObject()
                                 .Member("error", "gone")
                                 .Member("name", goneName)
                                 .EndObject()
                                 .Take());
  }
  writeErr(w, 500, "inboxFailed");
}

void writeLeft(httpd::ResponseWriter& w, int64_t left) {
  writeJSON(w, 200, base::json::Writer().BeginObject().Member("left", left).EndObject().Take());
}

}  // namespace

void ShareInRoutes::List(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "GET") return writeErr(w, 405, "methodNotAllowed");
  if (!inbox_) return writeErr(w, 409, "shareUnsupported");
  auto sets = inbox_->List();
  if (!sets) return writeErr(w, 500, "inboxFailed");
  base::json::Writer out;
  out.BeginObject().Key("sets").BeginArray();
  for (const share::Set& s : *sets) share::WriteSet(out, s);
  writeJSON(w, 200, out.EndArray().EndObject().Take());
}

void ShareInRoutes::In(httpd::ResponseWriter& w, httpd::Request& r) {
  std::string_view path = r.Path();
  // min keeps remove_prefix within the path's length. For "/api/share/in/set/1" the rest is
  // "set/1", which splits into two parts. A trailing slash gives an empty second part, which
  // itemNumber then refuses.
  path.remove_prefix(std::min(path.size(), kPrefix.size()));
  auto parts = base::Split(path, '/');
  if (parts.size() > 2) return writeErr(w, 400, "badRequest");
  bool item = parts.size() == 2;
  // DELETE is allowed for both forms and GET only for an item, so GET of a bare set is 405.
  if (r.Method() != "DELETE" && !(item && r.Method() == "GET")) {
    return writeErr(w, 405, "methodNotAllowed");
  }
  if (!inbox_) return writeErr(w, 409, "shareUnsupported");
  if (!share::ValidID(parts[0])) return writeErr(w, 400, "badRequest");
  if (!item) {
    // A set has no single item to name, so the gone name is empty.
    if (base::Error e = inbox_->DropSet(parts[0])) return writeShareInErr(w, e, "");
    return writeLeft(w, 0);
  }
  auto n = itemNumber(parts[1]);
  if (!n) return writeErr(w, 400, "badRequest");
  // The only other method left here is DELETE.
  if (r.Method() == "GET") return serveItem(w, parts[0], *n);
  auto left = inbox_->Drop(parts[0], *n);
  if (!left) return writeShareInErr(w, left.error(), "");
  writeLeft(w, *left);
}

void ShareInRoutes::serveItem(httpd::ResponseWriter& w, std::string_view set, int64_t n) {
  auto opened = inbox_->Open(set, n);
  if (!opened) return writeShareInErr(w, opened.error().err, opened.error().name);
  const share::Item& item = opened->item;
  // An empty stored type falls back to octet-stream. A text is always sent as UTF-8 plain text,
  // even when text/html was stored.
  std::string type = item.Type.empty() ? "application/octet-stream" : item.Type;
  std::string name = item.Name;
  if (item.Kind == "text") {
    type = "text/plain; charset=utf-8";
    if (name.empty()) name = "text.txt";
  }
  auto& h = w.Header();
  h.set("Content-Type", type);
  // The length is sent before any byte is read. A file that delivers less than opened->Size ends
  // in Abort, not in a short body under a full length.
  h.set("Content-Length", std::to_string(opened->Size));
  h.set("Content-Disposition", attachmentNamed(name));
  h.set("Cache-Control", "no-store");
  h.set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(200);
  char buf[64 * 1024];
  // Each read asks for at most the bytes still owed, so no more than Content-Length is ever sent.
  for (int64_t left = opened->Size; left > 0;) {
    auto got = opened->body->Read(buf, static_cast<size_t>(std::min<int64_t>(left, sizeof buf)));
    if (!got || *got == 0) return w.Abort();  // the file shrank or broke: cut the reply short
    // A nonzero result from Write ends the reply without further reads.
    if (w.Write(std::string_view(buf, *got))) return;
    left -= static_cast<int64_t>(*got);
  }
}

}  // namespace server
