// The Content-Disposition under which the local server hands out a downloaded file: always
// "attachment", so that no file from a share is ever shown inline on the origin that holds
// the token. The file's name is kept from the upstream disposition in RFC 6266 form: a
// quoted ASCII "filename" (other characters replaced) and, for a name that is not plain
// ASCII, the exact name as filename*=UTF-8''... (RFC 5987).
#pragma once

#include <string>
#include <string_view>

namespace server {

// upstream: the Ostrel server's Content-Disposition, maybe empty or malformed (then the file
// has no name, and the answer is "attachment").
std::string attachmentDisposition(std::string_view upstream);

// An attachment named name in the extended form alone (filename*=UTF-8''..., every byte
// that is not an RFC 5987 attr-char escaped), for names this program gives itself.
std::string attachmentNamed(std::string_view name);

}  // namespace server
