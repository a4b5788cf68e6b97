/*
 * Serves the chat view's configuration and relays its other chat requests to the chat client,
 * streaming each answer back through a RelayReply. Config syncs the Ostrel link on every call,
 * then reads or provisions. Relay syncs at most once per kChatSyncEvery, using chatSyncMu_ and
 * chatSyncedAt_ shared across requests, and maps the escaped path to a chat name. For media routes
 * it adds attachment and sandbox headers unless chatMediaInline accepts the answer's type.
 * Failures become error replies, unless the reply has already started; then the connection is
 * aborted.
 */
#include "server/chat_routes.h"

#include "base/media_type.h"
#include "httpd/escape.h"
#include "ostrel/chat_route.h"
#include "server/attachment.h"
#include "server/body.h"
#include "server/ostrel_call.h"
#include "server/relay_reply.h"
#include "server/reply.h"

namespace server {
namespace {

constexpr size_t kConfigBodyLimit = 1 << 20;
constexpr auto kChatSyncEvery = std::chrono::seconds(30);

// The escaped path of a request: its target without the query.
std::string_view escapedPath(const httpd::Request& r) {
  std::string_view target = r.Target();
  // With no '?', find returns npos and substr(0, npos) keeps the whole target; "/a/b?x=1" gives
  // "/a/b".
  return target.substr(0, target.find('?'));
}

bool isMedia(std::string_view method, std::string_view path) {
  auto route = ostrel::matchChatRoute(method, path);
  // A path that matches no chat route counts as not media, so its answer gets no extra headers.
  return route && (*route)->kind == ostrel::ChatKind::media;
}

}  // namespace

bool chatMediaInline(std::string_view contentType) {
  auto parsed = base::ParseMediaType(contentType);
  // A content type that cannot be parsed is never shown inline.
  if (!parsed) return false;
  const std::string& type = parsed->type;
  // SVG is tested first because it would otherwise pass the "image/" prefix test below.
  if (type == "image/svg+xml") return false;
  return type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/");
}

void ChatRoutes::syncForChat() {
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(chatSyncMu_);
    // The default time_point marks "never synced". If the last sync was at t, a call at t+10s
    // returns here and a call at t+30s syncs again. The stamp is set before Sync runs and outside
    // the lock, so callers arriving meanwhile skip the sync rather than wait for it.
    if (chatSyncedAt_ != std::chrono::steady_clock::time_point() &&
        now - chatSyncedAt_ < kChatSyncEvery) {
      return;
    }
    chatSyncedAt_ = now;
  }
  ostrel_->Sync();
}

void ChatRoutes::Config(httpd::ResponseWriter& w, httpd::Request& r) {
  ostrel_->Sync();
  base::Result<ostrel::Answer> a;
  if (r.Method() == "GET") {
    a = chat_->Config(ostrelCallContext(r));
  } else if (r.Method() == "POST") {
    auto body = readCapped(r, kConfigBodyLimit);
    if (!body) return writeErr(w, 400, "invalid request body");
    a = chat_->Provision(ostrelCallContext(r), *body);
  } else {
    return writeErr(w, 405, "GET or POST required");
  }
  if (!a) return writeErr(w, 502, a.error().Text());
  writeChatJSON(w, static_cast<unsigned>(a->status), a->body);
}

void ChatRoutes::Relay(httpd::ResponseWriter& w, httpd::Request& r) {
  syncForChat();
  std::string path = ostrel::ChatName(escapedPath(r));
  if (path.empty()) return writeErr(w, 404, "unknown chat endpoint");
  LocalBody body(r);
  // Whether the route is media is decided once, from method and path. The lambda then sees the
  // answer's head and leaves inline-safe media and non-media answers unchanged.
  RelayReply reply(w, [media = isMedia(r.Method(), path)](auto& h, const ostrel::AnswerHead& head) {
    if (!media || chatMediaInline(head.contentType)) return;
    h.set("Content-Disposition", attachmentDisposition(head.disposition));
    h.set("Content-Security-Policy", "sandbox");
  });
  base::Error e = chat_->Relay(base::Context(r.StopToken()), r.Method(), path,
                              httpd::QueryValues(r.RawQuery()), r.Header("Content-Type"), &body,
                              reply);
  if (!e) return;
  // A body that broke on the way ends the reply early; the status has gone out already.
  if (reply.started()) return w.Abort();
  // Only a refusal by the chat client's allow-list becomes 403; every other failure before the
  // reply starts is reported as 502.
  if (e.Is(ostrel::kChatRequestNotAllowed)) return writeErr(w, 403, ostrel::kChatRequestNotAllowed.Text());
  writeErr(w, 502, e.Text());
}

}  // namespace server
