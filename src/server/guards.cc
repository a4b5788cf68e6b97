/*
 * Wraps handlers in token checks. The header form strips a case-sensitive "Bearer " prefix and
 * otherwise compares the whole header, and the query form reads the token parameter. Both end in
 * tokenMatches, and a refused request never reaches the wrapped handler.
 */
#include "server/guards.h"

#include <openssl/crypto.h>

#include "httpd/response.h"
#include "server/reply.h"

namespace server {
namespace {

bool headerMatches(const httpd::Request& r, std::string_view token) {
  std::string_view h = r.Header("Authorization");
  // Only the exact-case prefix is removed. A bare token still matches, while "bearer x" is
  // compared whole and fails.
  if (h.starts_with("Bearer ")) h.remove_prefix(7);
  return tokenMatches(h, token);
}

bool queryMatches(const httpd::Request& r, std::string_view token) {
  // Query yields a single value; the guard tests show that only the first token parameter counts.
  auto q = r.Query("token");
  return q && tokenMatches(*q, token);
}

}  // namespace

bool tokenMatches(std::string_view presented, std::string_view token) {
  // A length mismatch fails before any byte is compared. The empty check refuses an empty token
  // even when the presented value is also empty. CRYPTO_memcmp's running time depends on the
  // length alone.
  return presented.size() == token.size() && !token.empty() &&
         CRYPTO_memcmp(presented.data(), token.data(), token.size()) == 0;
}

httpd::Handler auth(std::string token, httpd::Handler h) {
  return [token = std::move(token), h = std::move(h)](httpd::ResponseWriter& w, httpd::Request& r) {
    if (!headerMatches(r, token)) return writeErr(w, 401, "unauthorized");
    h(w, r);
  };
}

httpd::Handler authQuery(std::string token, httpd::Handler h) {
  return [token = std::move(token), h = std::move(h)](httpd::ResponseWriter& w, httpd::Request& r) {
    if (!queryMatches(r, token)) return httpd::Error(w, "unauthorized", 401);
    h(w, r);
  };
}

httpd::Handler authEither(std::string token, httpd::Handler h) {
  return [token = std::move(token), h = std::move(h)](httpd::ResponseWriter& w, httpd::Request& r) {
    if (!headerMatches(r, token) && !queryMatches(r, token)) return writeErr(w, 401, "unauthorized");
    h(w, r);
  };
}

}  // namespace server
