#include "ostrel/proxy.h"

#include "base/quote.h"
#include "base/strings.h"
#include "ostrel/call_long.h"
#include "ostrel/errors.h"

namespace ostrel {
namespace {

constexpr std::string_view kJSONType = "application/json; charset=utf-8";

// A calendar or address-book format an endpoint can answer in instead of JSON.
struct DocumentFormat {
  std::string_view value;        // of the query key "format"
  std::string_view opening;      // the line a document of the format begins with
  std::string_view contentType;
};

constexpr DocumentFormat kVCard{"vcard", "BEGIN:VCARD", "text/vcard; charset=utf-8"};
constexpr DocumentFormat kICS{"ics", "BEGIN:VCALENDAR", "text/calendar; charset=utf-8"};

struct Endpoint {
  std::string_view name;
  std::string_view path;  // under the base path
  bool writes;            // takes POST
  bool imports;           // its writes are imports that may run long
  const DocumentFormat* format;
};

constexpr Endpoint kEndpoints[] = {
    {"groupware/collections", "/api/groupware/collections", true, false, nullptr},
    {"groupware/contacts", "/api/groupware/contacts", true, true, &kVCard},
    {"groupware/events", "/api/groupware/events", true, true, &kICS},
    {"groupware/contact-photo", "/api/groupware/contact-photo", false, false, nullptr},
    {"groupware/shares", "/api/groupware/shares", true, false, nullptr},
    {"groupware/calendar-settings", "/api/groupware/calendar-settings", true, false, nullptr},
    {"groupware/notes", "/api/groupware/notes", true, false, nullptr},
    {"groupware/notes-board", "/api/groupware/notes-board", true, false, nullptr},
    {"groupware/tasks", "/api/groupware/tasks", true, false, nullptr},
    {"strova/snapshot", "/api/strova/snapshot", false, false, nullptr},
    {"strova/op", "/api/strova/op", true, false, nullptr},
};

// Sorted, as the map of a query keeps its keys.
constexpr std::string_view kPassedKeys[] = {"collection", "format", "from", "href", "notes",
                                            "q",          "rendered", "since", "to"};

const Endpoint* lookUp(std::string_view name) {
  for (const auto& e : kEndpoints) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

base::Error checkMethod(const Endpoint& e, std::string_view method) {
  if (method == "GET") return {};
  if (method == "POST") {
    if (e.writes) return {};
    return base::Error(std::string(e.name) + " is read-only");
  }
  return base::Error("method " + std::string(method) + " not allowed");
}

// A format may only be asked for once, by a GET, and only the endpoint's own.
base::Error checkFormat(const Endpoint& e, std::string_view method, const Values& query) {
  auto it = query.find("format");
  if (it == query.end()) return {};
  const std::vector<std::string>& given = it->second;
  if (method == "GET" && e.format != nullptr && given.size() == 1 && given[0] == e.format->value) {
    return {};
  }
  std::string joined;
  for (const auto& v : given) {
    if (!joined.empty()) joined += ',';
    joined += v;
  }
  return base::Error("format " + base::Quote(joined) + " is not one " + std::string(method) + " " +
                     std::string(e.name) + " takes");
}

// The passed keys' first values, encoded with the keys in order.
std::string filterQuery(const Values& query) {
  Values kept;
  for (std::string_view key : kPassedKeys) {
    auto it = query.find(std::string(key));
    if (it != query.end() && !it->second.empty()) kept.emplace(key, std::vector{it->second[0]});
  }
  return encodeValues(kept);
}

// The content type an image's first bytes tell, or nothing.
std::optional<std::string_view> sniffImage(std::string_view b) {
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (b.starts_with("BM")) return "image/bmp";
  return std::nullopt;
}

bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether body is a document of format: its opening line after an optional byte-order mark
// and blank space, in any letter case.
bool isDocument(std::string_view body, const DocumentFormat& format) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  while (!body.empty() && isLineSpace(body.front())) body.remove_prefix(1);
  return base::HasPrefixFold(body, format.opening);
}

std::string_view answerType(const Answer& a, const DocumentFormat* asked) {
  if (asked != nullptr && a.status == 200 && isDocument(a.body, *asked)) {
    return asked->contentType;
  }
  return sniffImage(a.body).value_or(kJSONType);
}

}  // namespace

std::vector<std::string_view> ProxyEndpoints() {
  std::vector<std::string_view> names;
  for (const auto& e : kEndpoints) names.push_back(e.name);
  return names;
}

base::Result<ProxyAnswer> OstrelProxy(Session& s, const base::Context& ctx,
                                      std::string_view method, std::string_view endpoint,
                                      const Values& query, const std::optional<std::string>& body,
                                      const ProxyLimits& limits) {
  const Endpoint* e = lookUp(endpoint);
  if (e == nullptr) return base::Fail("unknown Ostrel endpoint " + base::Quote(endpoint));
  if (auto err = checkMethod(*e, method)) return base::Fail(err);
  if (auto err = checkFormat(*e, method, query)) return base::Fail(err);

  std::string path(e->path);
  if (std::string q = filterQuery(query); !q.empty()) path += "?" + q;
  base::Result<Answer> a =
      method == "POST" && e->imports
          ? CallLong(s, ctx, method, path, "application/json", body, limits.importTimeout,
                     kProxyAnswerLimit)
          : s.Call(ctx, method, path, kProxyAnswerLimit, body);
  if (!a) {
    // A document or a list cut at the limit would pass for a whole one.
    if (a.error().Is(kTooLarge)) return base::Fail(answerTooLarge(e->name, kProxyAnswerLimit));
    return base::Fail(a.error());
  }
  // checkFormat let a format through only as the endpoint's own.
  const DocumentFormat* asked = query.contains("format") ? e->format : nullptr;
  std::string_view type = answerType(*a, asked);
  return ProxyAnswer{a->status, std::string(type), std::move(a->body)};
}

}  // namespace ostrel
