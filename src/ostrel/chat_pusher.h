// The one pusher the chat view may register or remove: the maker's Android app with the
// maker's own push gateway. Anything else would let a page have the chat server send
// notifications to an address of its choosing.
#pragma once

#include <string_view>

namespace ostrel {

// The push gateway's notify address, a setting of the build.
extern const std::string_view kPushGatewayNotifyURL;

// Whether body (of "pushers/set") is a JSON object whose app_id is the Android app's, whose
// pushkey passes pushkeyAllowed, and whose kind is null (a removal) or "http" with data
// holding exactly url (gatewayURL) and format "event_id_only". Member names are compared
// exactly, as the chat server reads them.
bool pusherAllowed(std::string_view body, std::string_view gatewayURL);

// 1 to 512 characters, each a letter, a digit or one of "-_:.".
bool pushkeyAllowed(std::string_view key);

}  // namespace ostrel
