/*
 * Validates what a share-out reference names: shareRefOK checks a drive share or path value, and
 * splitMxc splits a chat content address, checking each half with mxcPart.
 */
#include "server/share_refs.h"

#include "base/utf8.h"

namespace server {
namespace {

bool mxcPart(std::string_view text, std::string_view extra) {
  // Each part holds 1 to 255 bytes, all ASCII letters, digits or characters from extra.
  if (text.empty() || text.size() > 255) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              extra.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool shareRefOK(std::string_view text) {
  if (text.empty() || text.size() > 4096 || !base::ValidUTF8(text)) return false;
  // Bytes are read unsigned, so UTF-8 bytes of 0x80 and up pass and only C0 controls and DEL fail.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::optional<MxcParts> splitMxc(std::string_view address) {
  constexpr std::string_view kScheme = "mxc://";
  if (!address.starts_with(kScheme) || address.size() > 4096) return std::nullopt;
  std::string_view rest = address.substr(kScheme.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view server = rest.substr(0, slash), media = rest.substr(slash + 1);
  if (!mxcPart(server, ".:-_[]") || !mxcPart(media, "._-")) return std::nullopt;
  return MxcParts{std::string(server), std::string(media)};
}

}  // namespace server
