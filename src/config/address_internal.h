// The pieces of the address grammar behind address.h, shared with the migrations and
// the tests. Like the public functions, none of them fails.
#pragma once

#include <string>
#include <string_view>

namespace config {

// Trims white space, one leading "https://" or "http://" (any letter case) and trailing "/".
std::string trimAddr(std::string_view addr);

struct Base {
  std::string authority;
  std::string path;  // "" or "/..." without query, fragment or trailing "/"
};
Base splitBase(std::string_view addr);

// "host:port", with an IPv6 host bracketed (brackets already on host are not doubled).
std::string joinPort(std::string_view host, std::string_view port);
// Drops one pair of enclosing brackets.
std::string unbracket(std::string_view host);
// Brackets a host that holds a colon, once.
std::string bracket(std::string_view host);
// The host of an address without its port, IPv6 bracketed; empty when there is none.
std::string hostOf(std::string_view addr);
// The host itself when it is a dotted name, else empty (IP literals, single labels).
std::string baseDomain(std::string_view host);
bool isIPLiteral(std::string_view host);
// Four dot-separated parts of 1-3 digits, each at most 255; leading zeros allowed.
bool isDottedQuad(std::string_view s);

}  // namespace config
