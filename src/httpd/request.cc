/*
 * Request's lookups: a query value is decoded from the raw query by QueryValue, and a header is
 * read from the parsed fields, taking the first match or empty when absent.
 */
#include "httpd/request.h"

#include "httpd/escape.h"

namespace httpd {

std::optional<std::string> Request::Query(std::string_view key) const {
  return QueryValue(rawQuery_, key);
}

std::string_view Request::Header(std::string_view name) const {
  auto it = headers_.find(name);
  if (it == headers_.end()) return {};
  return it->value();
}

}  // namespace httpd
