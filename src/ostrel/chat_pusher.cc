/*
 * Decides whether the JSON body of a pushers/set request may go to the chat server. pusherAllowed
 * parses the body, requires the fixed app ID and a pushkey that pushkeyAllowed accepts, then
 * branches on kind: a null kind passes whatever data holds, while "http" passes only when
 * httpDataAllowed finds the given gateway URL and the event_id_only format. Both string checks use
 * stringMember, which treats a missing member and a non-string one alike.
 */
#include "ostrel/chat_pusher.h"

#include <algorithm>

#include <boost/json/parse.hpp>

namespace ostrel {

const std::string_view kPushGatewayNotifyURL = NUVRO_PUSH_GATEWAY_URL;

namespace {

constexpr std::string_view kAndroidAppID = "it.tesvan.nuvro.client.android";

const boost::json::string* stringMember(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  return v != nullptr ? v->if_string() : nullptr;
}

bool httpDataAllowed(const boost::json::object& pusher, std::string_view gatewayURL) {
  const auto* data = pusher.if_contains("data");
  // Exactly two members, so any extra key beside url and format refuses the pusher.
  if (data == nullptr || !data->is_object() || data->as_object().size() != 2) return false;
  const auto* url = stringMember(data->as_object(), "url");
  const auto* format = stringMember(data->as_object(), "format");
  return url != nullptr && *url == gatewayURL && format != nullptr && *format == "event_id_only";
}

}  // namespace

bool pushkeyAllowed(std::string_view key) {
  if (key.empty() || key.size() > 512) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == ':' || c == '.';
  });
}

bool pusherAllowed(std::string_view body, std::string_view gatewayURL) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(body, ec);
  if (ec || !v.is_object()) return false;
  const auto& pusher = v.as_object();
  const auto* appID = stringMember(pusher, "app_id");
  const auto* pushkey = stringMember(pusher, "pushkey");
  if (appID == nullptr || *appID != kAndroidAppID || pushkey == nullptr ||
      !pushkeyAllowed(*pushkey)) {
    return false;
  }
  const auto* kind = pusher.if_contains("kind");
  // A missing kind refuses, but a null kind passes without reading data, so a removal body with
  // any data still passes.
  if (kind == nullptr) return false;
  if (kind->is_null()) return true;
  const auto* kindName = kind->if_string();
  return kindName != nullptr && *kindName == "http" && httpDataAllowed(pusher, gatewayURL);
}

}  // namespace ostrel
