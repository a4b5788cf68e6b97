// The checks of what a share-out request names on the Ostrel server: a drive share and
// path, and a chat attachment's content address ("mxc://" server "/" media identifier).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// Non-empty, at most 4096 bytes, UTF-8, without control characters (below U+0020, U+007F).
bool shareRefOK(std::string_view text);

struct MxcParts {
  std::string server;
  std::string media;
};

// The server and media identifier of an "mxc://" address of at most 4096 bytes: the server
// of letters, digits and ".:-_[]", the identifier of letters, digits and "._-", each of 1 to
// 255 bytes; nothing when the address is not one.
std::optional<MxcParts> splitMxc(std::string_view address);

}  // namespace server
