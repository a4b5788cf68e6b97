// The groupware and vault proxy: what the interface's calendar, contacts, notes, tasks and
// vault views may ask of the Ostrel server. Only the endpoints of a fixed table pass, GET
// always and POST only where the endpoint takes writes; of the query only a fixed set of keys
// (the first value of each), and a format only where the endpoint answers as a document.
// A refusal sends nothing upstream. Any answer of the server, whatever its status, comes
// back with a content type of the proxy's own choosing: an image's when the bytes begin like
// one, the document's when a format was asked for and the answer is one, JSON otherwise.
// An answer longer than 4 MiB is an error, never a cut document.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/form.h"
#include "ostrel/session.h"

namespace ostrel {

inline constexpr size_t kProxyAnswerLimit = 4 << 20;

struct ProxyAnswer {
  long status = 0;
  std::string contentType;
  std::string body;
};

struct ProxyLimits {
  // An import (POST on contacts or events) may run this long, past an ordinary call's limit.
  std::chrono::milliseconds importTimeout = std::chrono::seconds(90);
};

// The endpoint names, in the table's order ("groupware/collections", ..., "strova/op").
std::vector<std::string_view> ProxyEndpoints();

// method on endpoint with query and body (sent as JSON when given).
base::Result<ProxyAnswer> OstrelProxy(Session& s, const base::Context& ctx,
                                      std::string_view method, std::string_view endpoint,
                                      const Values& query, const std::optional<std::string>& body,
                                      const ProxyLimits& limits = {});

}  // namespace ostrel
