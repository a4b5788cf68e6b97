/*
 * Relays groupware and vault calls through the proxy, and phone data through the passthrough; each
 * call first syncs the session to the stored settings. Both read a POST or PUT body whole up to a
 * cap, call upstream once, and write back its status and bytes. A call that gets no answer becomes
 * a 502 with its reason.
 */
#include "server/groupware_routes.h"

#include "httpd/escape.h"
#include "ostrel/proxy.h"
#include "ostrel/softphone.h"
#include "server/body.h"
#include "server/ostrel_call.h"
#include "server/reply.h"

namespace server {
namespace {

// A body of exactly this many bytes is accepted; one byte more is refused.
constexpr size_t kProxyBodyCap = 2162688;  // 2 MiB and 64 KiB
constexpr size_t kPassthroughBodyCap = 1048576;

// Only these two methods have their body read. For any other method the upstream call gets no
// body, even if the client sent one.
bool sendsBody(const httpd::Request& r) { return r.Method() == "POST" || r.Method() == "PUT"; }

}  // namespace

void GroupwareRoutes::OstrelProxy(std::string_view endpoint, httpd::ResponseWriter& w,
                                  httpd::Request& r) {
  ostrel_->Sync();
  std::optional<std::string> body;
  if (sendsBody(r)) {
    auto read = readCapped(r, kProxyBodyCap);
    // Only the proxy route tells a too-large body apart as 413; the passthrough below answers 400
    // for any read failure.
    if (!read && read.error().Is(kTooLarge)) return writeErr(w, 413, "tooLarge");
    if (!read) return writeErr(w, 400, "invalid request body");
    body = std::move(*read);
  }
  // The context comes from ostrelCallContext, not the bare stop token. The endpoint tests show a
  // cancelled GET stopping while a cancelled POST still completes.
  auto a = ostrel::OstrelProxy(ostrel_->Session(), ostrelCallContext(r), r.Method(), endpoint,
                               httpd::QueryValues(r.RawQuery()), body);
  if (!a) return writeErr(w, 502, a.error().Text());
  w.Header().set("Content-Type", a->contentType);
  w.Header().set("Cache-Control", "no-store");
  w.Header().set("X-Content-Type-Options", "nosniff");
  // The upstream status is passed on as it is, including 4xx and 5xx codes.
  w.WriteHeader(static_cast<unsigned>(a->status));
  w.Write(a->body);
}

void GroupwareRoutes::PhonePassthrough(std::string_view name, httpd::ResponseWriter& w,
                                       httpd::Request& r) {
  ostrel_->Sync();
  std::optional<std::string> body;
  if (sendsBody(r)) {
    auto read = readCapped(r, kPassthroughBodyCap);
    if (!read) return writeErr(w, 400, "invalid request body");
    body = std::move(*read);
  }
  auto a = ostrel::Passthrough(ostrel_->Session(), base::Context(r.StopToken()), r.Method(), name,
                               body);
  if (!a) return writeErr(w, 502, a.error().Text());
  writeChatJSON(w, static_cast<unsigned>(a->status), a->body);
}

}  // namespace server
