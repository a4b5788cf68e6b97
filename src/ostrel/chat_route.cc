/*
 * Holds the relay's fixed route table and the checks that use it. matchChatRoute splits a Matrix
 * path at '/', walks the table in order and compares segments through matchChatPath, which
 * compares literals undecoded and judges placeholders after percent-decoding through
 * placeholderAllowed. The other helpers each read a chosen route's query keys, kind or method.
 * ChatName turns a local /api/chat/ path into the Matrix path that matchChatRoute takes.
 */
#include "ostrel/chat_route.h"

#include <algorithm>

#include <boost/url/decode_view.hpp>
#include <boost/url/pct_string_view.hpp>

#include "base/atoi.h"
#include "base/quote.h"
#include "base/strings.h"

namespace ostrel {

const base::Error kChatRequestNotAllowed("this chat request is not allowed");

namespace {

using namespace std::chrono_literals;

// Searched in this order; the first route whose path matches decides.
const std::vector<ChatRoute>& routes() {
  // A function-local static built once; matchChatRoute returns pointers into it, which stay valid
  // for the program's life.
  static const std::vector<ChatRoute> table = {
      {"GET", {"_matrix", "client", "v3", "sync"}, {"filter", "since", "timeout"}, ChatKind::sync},
      {"POST", {"_matrix", "client", "v3", "createRoom"}, {}, ChatKind::plain},
      {"POST", {"_matrix", "client", "v3", "join", "{room}"}, {}, ChatKind::plain},
      {"PUT",
       {"_matrix", "client", "v3", "rooms", "{room}", "send", "m.room.message", "{txn}"},
       {},
       ChatKind::plain},
      {"POST", {"_matrix", "client", "v3", "rooms", "{room}", "read_markers"}, {}, ChatKind::plain},
      {"POST", {"_matrix", "client", "v3", "rooms", "{room}", "leave"}, {}, ChatKind::plain},
      {"POST", {"_matrix", "client", "v3", "rooms", "{room}", "forget"}, {}, ChatKind::plain},
      {"GET",
       {"_matrix", "client", "v3", "rooms", "{room}", "messages"},
       {"dir", "limit", "from"},
       ChatKind::plain},
      {"PUT",
       {"_matrix", "client", "v3", "rooms", "{room}", "redact", "{event}", "{txn}"},
       {},
       ChatKind::plain},
      {"GET", {"_matrix", "client", "v3", "rooms", "{room}", "event", "{event}"}, {},
       ChatKind::plain},
      {"GET", {"_matrix", "client", "v1", "media", "download", "{server}", "{media}"}, {},
       ChatKind::media},
      {"GET",
       {"_matrix", "client", "v1", "media", "thumbnail", "{server}", "{media}"},
       {"width", "height", "method"},
       ChatKind::media},
      {"POST", {"_matrix", "media", "v3", "upload"}, {"filename"}, ChatKind::upload},
      {"POST", {"_matrix", "client", "v3", "search"}, {"next_batch"}, ChatKind::plain},
      {"POST", {"_matrix", "client", "v3", "pushers", "set"}, {}, ChatKind::pusher},
  };
  return table;
}

bool alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Byte by byte, so that any byte outside ASCII fails.
bool allowedRunes(std::string_view s, std::string_view others) {
  return std::all_of(s.begin(), s.end(), [others](char c) {
    return alnum(static_cast<unsigned char>(c)) || others.find(c) != std::string_view::npos;
  });
}

bool lengthIn(std::string_view s, size_t low, size_t high) {
  return s.size() >= low && s.size() <= high;
}

bool roomAllowed(std::string_view id) {
  if (!lengthIn(id, 3, 255) || id.front() != '!') return false;
  std::string_view rest = id.substr(1);
  // With a ':' anywhere the rest may use letters, digits and "._=+-:", so "!a:" (the 3-byte
  // minimum) passes; without one the id must be exactly 44 bytes, '!' plus 43 of letters, digits,
  // '-' or '_', so "!abc" fails.
  if (id.find(':') != std::string_view::npos) return allowedRunes(rest, "._=+-:");
  return id.size() == 44 && allowedRunes(rest, "-_");
}

bool placeholderAllowed(std::string_view name, std::string_view value) {
  if (name == "{room}") return roomAllowed(value);
  if (name == "{txn}") return lengthIn(value, 1, 64) && allowedRunes(value, "._-");
  if (name == "{event}")
    return lengthIn(value, 2, 255) && value.front() == '$' &&
           allowedRunes(value.substr(1), "._=+-:");
  if (name == "{server}") return lengthIn(value, 1, 255) && allowedRunes(value, ".:-_[]");
  if (name == "{media}") return lengthIn(value, 1, 255) && allowedRunes(value, "._-");
  // A placeholder name outside these five never matches.
  return false;
}

// A path segment's escapes decoded ("+" stays itself); nothing when an escape is malformed.
std::optional<std::string> unescapeSegment(std::string_view segment) {
  // make_pct_string_view rejects malformed escapes such as "%ZZ", which refuses the whole segment.
  auto escaped = boost::urls::make_pct_string_view(segment);
  if (!escaped) return std::nullopt;
  return std::string(escaped->decode());
}

}  // namespace

std::string ChatName(std::string_view escapedPath) {
  constexpr std::string_view kPrefix = "/api/chat/";
  if (!escapedPath.starts_with(kPrefix)) return {};
  // Keeps the prefix's final '/': kPrefix is 10 bytes, so the rest starts at offset 9, and
  // "/api/chat/" alone gives "/". Escapes stay as sent for matchChatRoute to judge.
  return std::string(escapedPath.substr(kPrefix.size() - 1));
}

bool matchChatPath(std::string_view pattern, std::string_view segment) {
  // Literal segments compare undecoded and case-sensitively, so "syn%63" and "Sync" never equal
  // "sync".
  if (!pattern.starts_with('{')) return pattern == segment;
  auto decoded = unescapeSegment(segment);
  // The dot check runs after decoding, so "%2E%2E" is refused too; it matters for {txn}, {media}
  // and {server}, whose character sets allow '.'.
  if (!decoded || *decoded == "." || *decoded == "..") return false;
  return placeholderAllowed(pattern, *decoded);
}

base::Result<const ChatRoute*> matchChatRoute(std::string_view method, std::string_view path) {
  auto notAllowed = [path] {
    return base::Fail(base::Error::Annotate(kChatRequestNotAllowed, base::Quote(path)));
  };
  if (!path.starts_with('/')) return notAllowed();
  auto segments = base::Split(path.substr(1), '/');
  // A route is considered only when the segment counts agree and every segment passes
  // matchChatPath.
  for (const ChatRoute& route : routes()) {
    if (route.segments.size() != segments.size() ||
        !std::equal(route.segments.begin(), route.segments.end(), segments.begin(),
                    matchChatPath)) {
      continue;
    }
    // The first path match settles the answer: a different method, even one differing only in case
    // such as "get", is refused at once without searching further.
    if (method != route.method)
      return base::Fail(base::Error::Annotate(kChatRequestNotAllowed, "method " + std::string(method)));
    return &route;
  }
  return notAllowed();
}

std::string filterChatQuery(const ChatRoute& route, const Values& query) {
  Values kept;
  for (std::string_view key : route.queryKeys) {
    auto it = query.find(std::string(key));
    // Only the first value of each listed key is kept, keys with no values are skipped, and keys
    // the route does not list are dropped.
    if (it != query.end() && !it->second.empty()) kept[it->first] = {it->second.front()};
  }
  return encodeValues(kept);
}

std::chrono::milliseconds chatDeadline(const ChatRoute& route, const Values& query) {
  switch (route.kind) {
    case ChatKind::sync: {
      constexpr int64_t kLongestWaitMs = 110000;
      int64_t wait = 0;
      auto it = query.find("timeout");
      if (it != query.end() && !it->second.empty()) {
        auto n = base::Atoi(it->second.front());
        // A non-numeric, zero or negative timeout leaves wait at 0; only the first value is read.
        if (n && *n > 0) wait = std::min<int64_t>(*n, kLongestWaitMs);
      }
      // Worked: timeout 30000 gives 50s; 600000 clamps to 110000, plus 20s is 130s, capped to
      // 110s; no timeout gives 20s.
      return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(wait) + 20s, 110s);
    }
    case ChatKind::media:
    case ChatKind::upload:
      return 300s;
    case ChatKind::plain:
    case ChatKind::pusher:
      return 30s;
  }
  // Reached only for a kind value outside the enumerators.
  return 30s;
}

std::optional<std::string> chatContentType(const ChatRoute& route, std::string_view callers) {
  switch (route.kind) {
    case ChatKind::upload: {
      std::string_view trimmed = base::TrimSpace(callers);
      // Uploads forward the caller's type with surrounding whitespace trimmed; a blank one falls
      // back to application/octet-stream.
      return trimmed.empty() ? std::string("application/octet-stream") : std::string(trimmed);
    }
    case ChatKind::pusher:
      return "application/json";
    case ChatKind::plain:
      // Plain routes send JSON only for POST and PUT; their GETs carry no Content-Type.
      if (route.method == "POST" || route.method == "PUT") return "application/json";
      return std::nullopt;
    case ChatKind::sync:
    case ChatKind::media:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace ostrel
