// The conventions of every request to the Ostrel server: the address under the base path,
// the User-Agent, the Origin, and the time and size limits of an ordinary call.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

inline constexpr std::string_view kUserAgentHeader = "User-Agent: NuvroClient/1.0 (softphone)";
inline constexpr std::string_view kAcceptJSONHeader = "Accept: application/json";
inline constexpr std::string_view kJSONBodyHeader = "Content-Type: application/json";
inline constexpr std::string_view kFormBodyHeader =
    "Content-Type: application/x-www-form-urlencoded";
inline constexpr std::chrono::milliseconds kCallTimeout = std::chrono::seconds(20);
inline constexpr size_t kCallReadLimit = 4 << 20;
inline constexpr std::string_view kSessionCookie = "nuvro_session";

// "https://" + headerHost(authority) + base + path.
std::string ostrelURL(std::string_view authority, std::string_view base, std::string_view path);
// "Origin: https://" + headerHost(authority).
std::string originHeader(std::string_view authority);
// Whether an answer says that the session has expired: 401, or a redirect to the login.
bool sessionExpired(long status);

}  // namespace ostrel
