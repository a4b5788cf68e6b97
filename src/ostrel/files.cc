/*
 * Relays the four file operations of the local interface to the appliance over a stream session.
 * FilesRelay checks the name and method against a fixed table and refuses anything else before any
 * traffic. It builds the target from the filtered query, then either holds a small body in memory
 * or caps a streamed one. Each loop pass sends once through RelayAttempt and expires the session
 * when the answer says so. A pass repeats only on kSendAgain, which only a small operation's first
 * attempt may produce.
 */
#include "ostrel/files.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "ostrel/bodies.h"
#include "ostrel/ostrel_request.h"
#include "ostrel/relay_attempt.h"
#include "ostrel/stream_session.h"

namespace ostrel {

const base::Error kFileRequestNotAllowed("this file request is not allowed");

namespace {

struct Operation {
  std::string_view name;
  std::string_view method;
  std::string_view path;
  bool streamed;
};

// This table is the whitelist: both name and method must match one entry. The streamed flag
// chooses the two-hour deadline and the capped body over the in-memory one.
constexpr Operation kOperations[] = {
    {"read", "GET", "/api/files/read", false},
    {"op", "POST", "/api/files/op", false},
    {"download", "GET", "/api/files/download", true},
    {"upload", "POST", "/api/files/upload", true},
};

// Only these keys ever leave the client. The output order comes from the map's key order, not from
// this array's order.
constexpr std::string_view kQueryKeys[] = {"op",        "share",   "path",   "name",
                                           "ifVersion", "ifMtime", "ifSize", "ifAbsent"};

constexpr auto kSmallDeadline = std::chrono::seconds(30);
constexpr auto kStreamDeadline = std::chrono::seconds(7200);
constexpr size_t kSmallBodyLimit = size_t{1} << 20;
// 4294967296 bytes, the most that CappedBody lets a streamed upload carry.
constexpr uint64_t kUploadCap = uint64_t{1} << 32;

const Operation* lookup(std::string_view name) {
  for (const auto& op : kOperations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace

std::string FilesName(std::string_view path) {
  constexpr std::string_view kPrefix = "/api/files/";
  if (!path.starts_with(kPrefix)) return {};
  std::string_view name = path.substr(kPrefix.size());
  // The match is exact and case-sensitive, so "/api/files/Read" and "/api/files/read/x" both give
  // an empty name.
  return lookup(name) != nullptr ? std::string(name) : std::string();
}

std::string filterFilesQuery(const Values& query) {
  Values kept;
  for (std::string_view key : kQueryKeys) {
    auto it = query.find(std::string(key));
    // A key present with no values is dropped. A key with several values keeps only the first, so
    // share=team&share=home sends share=team.
    if (it != query.end() && !it->second.empty()) kept[it->first] = {it->second.front()};
  }
  return encodeValues(kept);
}

base::Error FilesRelay(Session& s, const base::Context& ctx, std::string_view method,
                       std::string_view name, const Values& query, std::string_view contentType,
                       RequestBody* body, AnswerReceiver& out) {
  const Operation* op = lookup(name);
  if (op == nullptr || method != op->method) return kFileRequestNotAllowed;
  auto c = StreamSession(s, ctx);
  if (!c) return c.error();

  std::string target(op->path);
  // The "?" is added only when at least one key survives filtering.
  if (std::string q = filterFilesQuery(query); !q.empty()) target += "?" + q;
  std::vector<std::string> headers{
      std::string(kUserAgentHeader), originHeader(c->authority),
      op->name == "download" ? "Accept: */*" : std::string(kAcceptJSONHeader)};
  const bool sendsBody = op->method == "POST" && body != nullptr;
  if (sendsBody) {
    headers.push_back("Content-Type: " + (contentType.empty()
                                              ? std::string("application/octet-stream")
                                              : std::string(contentType)));
  }
  std::optional<CappedBody> capped;
  std::string small;
  if (sendsBody && op->streamed) {
    capped.emplace(*body, kUploadCap);
  } else if (sendsBody) {
    // At most 1 MiB is read; any bytes past that stay unread in body and are never sent.
    auto read = readUpTo(*body, kSmallBodyLimit);
    if (!read) return read.error();
    small = std::move(*read);
  }

  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) {
      c = StreamSession(s, ctx);
      if (!c) return c.error();
    }
    // smallBody is rebuilt on each pass over the same string, so a repeated small request sends
    // the same bytes from the start.
    StringBody smallBody(small);
    RequestBody* sent = nullptr;
    if (capped) {
      sent = &*capped;
    } else if (sendsBody) {
      sent = &smallBody;
    }
    // Only a small operation on attempt 0 may ask for a resend, so a request is repeated at most
    // once. A streamed body, already consumed, is never repeated.
    RelayAttempt answer(out, !op->streamed && attempt == 0);
    base::Error e = c->http->Stream(
        ctx.WithTimeout(op->streamed ? kStreamDeadline : kSmallDeadline),
        {std::string(op->method), ostrelURL(c->authority, c->base, target), headers, sent}, answer);
    // The session is expired before the resend check, so the next StreamSession signs in anew,
    // both for the repeat and for the caller's next request.
    if (answer.expired()) s.Expire(*c);
    if (e.Is(kSendAgain)) continue;
    // Success and the receiver's own failure return unwrapped. Every other failure, including a
    // failed body read, gets the authority prefix.
    if (!e || answer.receiverFailed()) return e;
    return base::Error::Wrap("cannot reach the appliance at " + c->authority, e);
  }
}

}  // namespace ostrel
