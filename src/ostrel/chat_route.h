// The chat relay's allow-list: fifteen Matrix client-server endpoints, each with its one
// method, its query keys and its kind. A path matches a route segment by segment: literal
// segments exactly as sent, placeholders ({room}, {txn}, {event}, {server}, {media}) after
// percent-decoding, character by character, never "." or "..". The kind sets an attempt's
// deadline, the content type sent upstream and how the request's body is carried.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ostrel/form.h"

namespace ostrel {

// "this chat request is not allowed", and every refusal of the relay wraps it.
extern const base::Error kChatRequestNotAllowed;

enum class ChatKind { sync, plain, media, upload, pusher };

struct ChatRoute {
  std::string_view method;
  std::vector<std::string_view> segments;  // the path without its leading "/", split at "/"
  std::vector<std::string_view> queryKeys;
  ChatKind kind;
};

// The Matrix path of a local request's escaped path ("/api/chat/_matrix/..." gives
// "/_matrix/..."), or empty when it is not under "/api/chat/".
std::string ChatName(std::string_view escapedPath);

// The route of method on path, or the refusal: "<refusal>: <quoted path>" when no route's
// path matches, "<refusal>: method <method>" when the first that matches takes another.
base::Result<const ChatRoute*> matchChatRoute(std::string_view method, std::string_view path);

// Whether one path segment, as sent, fits the route's segment (literal or placeholder).
bool matchChatPath(std::string_view pattern, std::string_view segment);

// Of the route's query keys, the first value of each, encoded in key order.
std::string filterChatQuery(const ChatRoute& route, const Values& query);

// One attempt's deadline: for sync, the timeout query value in milliseconds (clamped to 0
// .. 110000) plus 20 seconds, at most 110 seconds; else 30 seconds, or 300 for media.
std::chrono::milliseconds chatDeadline(const ChatRoute& route, const Values& query);

// The Content-Type sent upstream, or none.
std::optional<std::string> chatContentType(const ChatRoute& route, std::string_view callers);

}  // namespace ostrel
