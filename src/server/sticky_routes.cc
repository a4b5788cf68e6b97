/*
 * Serves the sticky-note routes against a StickyHost passed in by the caller. Every POST route
 * first goes through stickyBody, which decodes the shared JSON body and checks the note reference;
 * on failure it has already written the 400, so the route just returns. Each route then checks
 * only the fields it uses and calls the host. Optional host abilities (the ordinary flag, numbered
 * flushes, dragging) are found with dynamic_cast, so a host without them still serves the plain
 * routes. List also reads the configuration through the shared ConfigStore to report the account.
 */
#include "server/sticky_routes.h"

#include <cstdint>
#include <optional>

#include "base/json.h"
#include "base/strings.h"
#include "server/body.h"
#include "server/reply.h"
#include "server/sticky_ref.h"

namespace server {
namespace {

constexpr size_t kStickyBodyLimit = 8192;

// One request shape serves every route; each route reads only the fields it needs, and the fields
// start as empty strings, no saved value and request 0.
struct StickyRequest {
  std::string note;
  std::string collection;
  std::string color;
  // Optional so that Flushed can tell a saved value of false from one never given.
  std::optional<bool> saved;
  uint64_t request = 0;
};

const base::Error kNotBool("saved is not a boolean");
const base::Error kNotCount("request is not an unsigned integer");

// The request, or nothing once the 400 has been written.
std::optional<StickyRequest> stickyBody(httpd::ResponseWriter& w, httpd::Request& r) {
  StickyRequest q;
  auto body = readTruncated(r, kStickyBodyLimit);
  base::Error e = body ? base::json::DecodeText(*body, {
      {"note", &q.note},
      {"collection", &q.collection},
      {"color", &q.color},
      {"saved", [&q](const boost::json::value& v) -> base::Error {
         // A null leaves saved unset, which Flushed then refuses like a missing value.
         if (v.is_null()) return {};
         if (!v.is_bool()) return kNotBool;
         q.saved = v.as_bool();
         return {};
       }},
      {"request", [&q](const boost::json::value& v) -> base::Error {
         // A count may arrive as either unsigned or signed JSON: 5 read as a signed integer still
         // becomes 5, -1 is refused with kNotCount, and null leaves 0.
         if (v.is_uint64()) q.request = v.as_uint64();
         else if (v.is_int64() && v.as_int64() >= 0) q.request = static_cast<uint64_t>(v.as_int64());
         else if (!v.is_null()) return kNotCount;
         return {};
       }},
  }) : body.error();
  // Every route names a note, so its reference is checked here once; a bad body and a bad note
  // both get the same 400 "badRequest".
  if (e || checkStickyRef(q.note)) {
    writeErr(w, 400, "badRequest");
    return std::nullopt;
  }
  return q;
}

void writeMember(httpd::ResponseWriter& w, std::string_view name, bool value) {
  writeJSON(w, 200, base::json::Writer().BeginObject().Member(name, value).EndObject().Take());
}

bool hexColor(std::string_view c) {
  if (c.size() != 7 || c[0] != '#') return false;
  for (char d : c.substr(1)) {
    if (!((d >= '0' && d <= '9') || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F'))) return false;
  }
  return true;
}

}  // namespace

std::string AccountOf(std::string_view authority, std::string_view username) {
  std::string a = base::ToLower(base::TrimSpace(authority));
  std::string u = base::ToLower(base::TrimSpace(username));
  if (a.empty() && u.empty()) return "";
  return u + "@" + a;
}

void StickyRoutes::List(httpd::ResponseWriter& w, httpd::Request&, StickyHost& host) {
  StickyNotes list = host.List();
  config::Config c = config_->Load().config;  // no configuration: no account
  auto* ordinary = dynamic_cast<StickyOrdinary*>(&host);

  base::json::Writer out;
  out.BeginObject().Key("notes").BeginArray();
  for (const StickyNote& n : list.notes) {
    out.BeginObject().Member("note", n.Note).Member("collection", n.Collection).EndObject();
  }
  out.EndArray()
      .Member("limit", list.limit)
      .Member("account", AccountOf(c.OstrelAuthority(), c.Username));
  // The member is written only when the host supports the ability and reports true, so the
  // interface sees it absent rather than false otherwise.
  if (ordinary != nullptr && ordinary->Ordinary()) out.Member("ordinary", true);
  writeJSON(w, 200, out.EndObject().Take());
}

void StickyRoutes::Open(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host) {
  auto q = stickyBody(w, r);
  if (!q) return;
  // Only Open uses the collection, so its reference is checked here rather than in stickyBody.
  if (checkStickyRef(q->collection)) return writeErr(w, 400, "badRequest");
  base::Error e = host.Open(q->note, q->collection);
  // The host's limit gets its own 409 so the interface can tell it apart from other failures,
  // which are all 500.
  if (e.Is(kStickyLimit)) return writeErr(w, 409, "stickyLimit");
  if (e) return writeErr(w, 500, "stickyFailed");
  writeMember(w, "open", true);
}

void StickyRoutes::Close(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host) {
  auto q = stickyBody(w, r);
  if (!q) return;
  // The host's answer is passed through, so a close that did nothing is still a 200, with "closed"
  // false.
  writeMember(w, "closed", host.Close(q->note));
}

void StickyRoutes::Paint(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host) {
  auto q = stickyBody(w, r);
  if (!q) return;
  // The color must be "#" and six hex digits in either case: "#A1b2C3" passes and reaches the host
  // as "#a1b2c3", while "#abc" is refused.
  if (!hexColor(q->color)) return writeErr(w, 400, "badRequest");
  if (!host.Paint(q->note, base::ToLower(q->color))) return writeErr(w, 404, "notFound");
  writeMember(w, "painted", true);
}

void StickyRoutes::Flushed(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host) {
  auto q = stickyBody(w, r);
  if (!q) return;
  // The saved value is required here; a missing or null one gives 400.
  if (!q->saved) return writeErr(w, 400, "badRequest");
  auto* numbered = dynamic_cast<StickyFlushRequests*>(&host);
  // Hosts that implement StickyFlushRequests also receive the request number; other hosts get the
  // plain call and the number is dropped.
  bool heard = numbered != nullptr ? numbered->FlushedRequest(q->note, *q->saved, q->request)
                                   : host.Flushed(q->note, *q->saved);
  if (!heard) return writeErr(w, 404, "notFound");
  writeMember(w, "heard", true);
}

void StickyRoutes::Drag(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host) {
  auto q = stickyBody(w, r);
  if (!q) return;
  auto* mover = dynamic_cast<StickyMover*>(&host);
  // Dragging is optional, and a host without StickyMover gets 409 "stickyUnsupported" instead of
  // 404.
  if (mover == nullptr) return writeErr(w, 409, "stickyUnsupported");
  writeMember(w, "moving", mover->Drag(q->note));
}

}  // namespace server
