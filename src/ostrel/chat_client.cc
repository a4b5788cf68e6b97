/*
 * Config and Provision call the Ostrel session and pass the answer through forInterface, which
 * stores the access token with the session's transport and strips it out. Relay matches the route,
 * then either buffers a small body or caps an upload. It then loops: each attempt connects, gets a
 * token from chatToken and streams the request into out through a RelayAttempt. chatToken reuses
 * the held token unless it just failed; otherwise it reads the configuration again, one task at a
 * time under chatMu_.
 */
#include "ostrel/chat_client.h"

#include <optional>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "base/strings.h"
#include "ostrel/bodies.h"
#include "ostrel/chat_pusher.h"
#include "ostrel/chat_route.h"
#include "ostrel/ostrel_request.h"
#include "ostrel/relay_attempt.h"
#include "ostrel/stream_session.h"

namespace ostrel {
namespace {

constexpr std::string_view kConfigPath = "/api/system/chat/config";
constexpr std::string_view kRelayBase = "/api/chat";
// Bodies other than uploads are buffered up to 1 MiB, so a repeat can send them again.
constexpr size_t kSmallBodyLimit = size_t{1} << 20;
// 512 MiB, that is 536870912 bytes, per upload.
constexpr uint64_t kUploadCap = uint64_t{512} << 20;

// The chat configuration of a user without a chat account.
Answer notConfigured() { return {200, "{\"configured\":false}"}; }

}  // namespace

std::optional<std::string> ChatClient::forInterface(std::string_view body,
                                                    const std::shared_ptr<Transport>& session,
                                                    bool whole) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(body, ec);
  // An unparsable or non-object body leaves the held token untouched.
  if (ec || !v.is_object()) return std::nullopt;
  const auto& upstream = v.as_object();
  const auto* token = upstream.if_contains("accessToken");
  // A whole configuration always sets the token, empty when it is absent or not a string. A
  // partial answer replaces the token only when it carries one.
  if (token != nullptr || whole) {
    const auto* text = token != nullptr ? token->if_string() : nullptr;
    setChatToken(session, text != nullptr ? std::string(*text) : std::string());
  }
  // Rebuilt rather than erased in place, which would reorder the members; every spelling of
  // the token's name goes, as the interface reads names without regard to case.
  boost::json::object out;
  for (const auto& member : upstream) {
    if (base::EqualFold(member.key(), "accessToken") || base::EqualFold(member.key(), "basePath"))
      continue;
    out.emplace(member.key(), member.value());
  }
  // Set after the copy, so basePath always ends the serialized object.
  out["basePath"] = kRelayBase;
  return boost::json::serialize(out);
}

base::Result<Answer> ChatClient::Config(const base::Context& ctx) {
  auto c = s_.Connect();
  if (!c) return base::Fail(c.error());
  auto a = s_.Call(ctx, "GET", kConfigPath, kCallReadLimit, std::nullopt);
  if (!a) return a;
  // A missing chat configuration means a user without chat, not a failure.
  if (a->status == 404) return notConfigured();
  if (a->status != 200) {
    return base::Fail("the appliance did not answer about chat (HTTP " +
                      std::to_string(a->status) + ")");
  }
  auto body = forInterface(a->body, c->http, /*whole=*/true);
  if (!body) return notConfigured();
  return Answer{200, std::move(*body)};
}

base::Result<Answer> ChatClient::Provision(const base::Context& ctx, const std::string& body) {
  auto c = s_.Connect();
  if (!c) return base::Fail(c.error());
  auto a = s_.Call(ctx, "POST", kConfigPath, kCallReadLimit, body);
  if (!a) return a;
  if (a->status != 200) return a;
  // A body that is not a JSON object passes on as it came.
  if (auto fit = forInterface(a->body, c->http, /*whole=*/false)) a->body = std::move(*fit);
  return a;
}

std::string ChatClient::heldChatToken(const Session::Connection& c) {
  std::lock_guard lock(mu_);
  // A token stored with a different transport is not handed out, so a reconfigured or signed-out
  // session fetches its own.
  return tokenSession_.lock() == c.http ? token_ : std::string();
}

void ChatClient::setChatToken(const std::shared_ptr<Transport>& session, std::string token) {
  std::lock_guard lock(mu_);
  token_ = std::move(token);
  tokenSession_ = session;
}

base::Result<std::string> ChatClient::chatToken(const base::Context& ctx,
                                                const Session::Connection& c,
                                                const std::string& failed) {
  auto usable = [&] {
    std::string held = heldChatToken(c);
    // The token that just got a 401 counts as none.
    return !held.empty() && held != failed ? held : std::string();
  };
  if (std::string t = usable(); !t.empty()) return t;
  // Only one task fetches at a time; the others wait here.
  std::lock_guard fetching(chatMu_);
  // Another task may have fetched one while this one waited.
  if (std::string t = usable(); !t.empty()) return t;
  auto config = Config(ctx);
  if (!config) return base::Fail(config.error());
  // Config stored or cleared the token as a side effect. Because a 404 comes back from Config as a
  // made-up 200, the error reads HTTP 200.
  if (std::string t = heldChatToken(c); !t.empty()) return t;
  return base::Fail("the appliance has no chat account for this user (HTTP " +
                    std::to_string(config->status) + ")");
}

base::Error ChatClient::Relay(const base::Context& ctx, std::string_view method,
                              std::string_view path, const Values& query,
                              std::string_view contentType, RequestBody* body,
                              AnswerReceiver& out) {
  auto route = matchChatRoute(method, path);
  if (!route) return route.error();
  const ChatRoute& r = **route;
  const bool upload = r.kind == ChatKind::upload;

  std::string small;
  // Any body beyond 1 MiB stays unread.
  if (!upload && body != nullptr) {
    auto read = readUpTo(*body, kSmallBodyLimit);
    if (!read) return read.error();
    small = std::move(*read);
  }
  // The pusher check reads the buffered body, so a refusal comes before any connection.
  if (r.kind == ChatKind::pusher && !pusherAllowed(small, kPushGatewayNotifyURL))
    return base::Error::Annotate(kChatRequestNotAllowed, "a pusher for another gateway");
  std::optional<CappedBody> capped;
  if (upload && body != nullptr) capped.emplace(*body, kUploadCap);

  std::string target = "/chat" + std::string(path);
  if (std::string q = filterChatQuery(r, query); !q.empty()) target += "?" + q;
  std::vector<std::string> headers{std::string(kUserAgentHeader),
                                   std::string(kAcceptJSONHeader)};
  if (auto type = chatContentType(r, contentType)) headers.push_back("Content-Type: " + *type);
  // A GET never carries a body, even when one was given.
  const bool sendsBody = r.method != "GET";
  const auto deadline = chatDeadline(r, query);

  std::string failedToken;
  // The loop ends on any result other than kSendAgain. RelayAttempt gets true as its second
  // argument only on the first attempt of a request that is not an upload.
  for (int attempt = 0;; ++attempt) {
    auto c = StreamSession(s_, ctx);
    if (!c) return c.error();
    auto token = chatToken(ctx, *c, failedToken);
    if (!token) return token.error();
    std::vector<std::string> sent = headers;
    sent.push_back("Authorization: Bearer " + *token);
    // Built anew for each attempt, so the buffered body is read from its start every time.
    StringBody smallBody(small);
    RequestBody* carried = nullptr;
    if (capped) {
      carried = &*capped;
    } else if (sendsBody) {
      carried = &smallBody;
    }
    RelayAttempt answer(out, !upload && attempt == 0);
    base::Error e = c->http->Stream(
        ctx.WithTimeout(deadline),
        {std::string(r.method), ostrelURL(c->authority, c->base, target), sent, carried}, answer);
    // A redirect is the Ostrel session's expiry; a 401 is the chat server's refusal of the
    // token, which the next attempt replaces.
    if (answer.expired() && answer.status() != 401) s_.Expire(*c);
    if (e.Is(kSendAgain)) {
      // Remembered so that chatToken skips this token and fetches a new one.
      if (answer.status() == 401) failedToken = *token;
      continue;
    }
    // A failure of the receiver goes back unwrapped, so it is not mistaken for an unreachable
    // server.
    if (!e || answer.receiverFailed()) return e;
    return base::Error::Wrap("cannot reach the chat service at " + c->authority, e);
  }
}

}  // namespace ostrel
