/*
 * Serves the share-out route: Out reads a capped JSON request and, by its kind, shares a text,
 * decodes a base64 file held in memory, or hands a reference to shareOutRef. References are
 * checked and refused while the host's dialog is open, then fetched from the appliance: drive
 * files and chat media as ShareFetch bodies whose head is read first and whose rest the host
 * reads, contacts and events as whole bodies checked against the record kind's media types. Every
 * successful fetch and every direct item ends in shareOutItem, which maps the host's error to a
 * status. Fetch failures go through writeRefErr, and non-200 answers through passOstrelRefusal.
 */
#include "server/share_out_routes.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/strings.h"
#include "ostrel/chat_route.h"
#include "ostrel/errors.h"
#include "ostrel/features.h"
#include "ostrel/files.h"
#include "ostrel/proxy.h"
#include "server/body.h"
#include "server/ostrel_call.h"
#include "server/reply.h"
#include "server/share_fetch.h"
#include "server/share_refs.h"
#include "server/sticky_ref.h"
#include "share/errors.h"
#include "share/media.h"
#include "share/names.h"

namespace server {

const base::Error kShareBusy("a Share dialog is already open");
const base::Error kStreamBroke("the appliance's stream broke");

namespace {

using namespace std::chrono_literals;

// 12 MiB for the whole JSON request, above the 8 MiB file cap because base64 grows a file by a
// third.
constexpr size_t kShareOutBodyLimit = 12 << 20;
constexpr size_t kShareFileLimit = 8 << 20;
constexpr size_t kRefusalLimit = 65536;
constexpr auto kFeaturesDeadline = 8s;

// A record kind that can be shared by reference, and the Ostrel endpoint that serves it.
struct RecordKind {
  // endpoint and format go into the proxied request; ext is forced onto the shared name, fallback
  // names an unnamed record, and types lists the bare media types accepted from the answer.
  std::string_view endpoint, format, ext, fallback;
  std::initializer_list<std::string_view> types;
};

const RecordKind kContact{"groupware/contacts", "vcard", ".vcf", "contact",
                          {"text/vcard", "text/x-vcard", "text/directory"}};
const RecordKind kEvent{"groupware/events", "ics", ".ics", "event", {"text/calendar"}};

// Standard base64 with padding, strictly: the spare bits of the last group must be zero. Line
// breaks are skipped wherever they stand, as strict decoders of the format do.
std::optional<std::string> decodeBase64(std::string_view in) {
  std::string joined;
  // A copy is made only when a CR or LF is present; joined is declared outside the branch because
  // in then views it and must stay valid while decoding.
  if (in.find_first_of("\r\n") != std::string_view::npos) {
    joined.reserve(in.size());
    for (char c : in) {
      if (c != '\r' && c != '\n') joined += c;
    }
    in = joined;
  }
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // An empty input passes this and decodes to an empty string.
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(in.size() / 4 * 3);
  for (size_t i = 0; i < in.size(); i += 4) {
    bool last = i + 4 == in.size();
    // Only the final group may carry padding: "xx==" gives 2, "xxx=" gives 1, and "xx=x" gives 0,
    // so its '=' then fails as a non-alphabet character, as does any '=' in an earlier group.
    int pad = last ? (in[i + 3] == '=') + (in[i + 2] == '=' && in[i + 3] == '=') : 0;
    uint32_t group = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      int v = value(in[i + k]);
      if (v < 0) return std::nullopt;
      group = group << 6 | static_cast<uint32_t>(v);
    }
    // Example "QQ==": Q is 16, so group is 16<<6|16 = 1040, shifted by 12 to 0x410000; its low 16
    // bits are zero, giving the one byte 0x41. "QR==" leaves 0x1000 there and is refused.
    group <<= 6 * pad;
    if (pad == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    if (pad == 1 && (group & 0xFF) != 0) return std::nullopt;
    out += static_cast<char>(group >> 16);
    if (pad < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

// A request the file or chat relay would not allow is the client's fault (400), an oversized
// answer is 413, and any other failure is reported as unreachable.
void writeRefErr(httpd::ResponseWriter& w, const base::Error& e) {
  if (e.Is(ostrel::kFileRequestNotAllowed) || e.Is(ostrel::kChatRequestNotAllowed)) {
    return writeErr(w, 400, "badRequest");
  }
  if (e.Is(ostrel::kTooLarge)) return writeErr(w, 413, "tooLarge");
  writeErr(w, 502, "unreachable");
}

// v written again as Go writes a decoded JSON value: members sorted by name, every number
// as the float it was read into.
void writeDecoded(base::json::Writer& w, const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::object: {
      std::vector<const boost::json::key_value_pair*> members;
      for (const auto& m : v.get_object()) members.push_back(&m);
      std::ranges::sort(members, {}, [](const auto* m) { return std::string_view(m->key()); });
      w.BeginObject();
      for (const auto* m : members) writeDecoded(w.Key(m->key()), m->value());
      w.EndObject();
      return;
    }
    case boost::json::kind::array:
      w.BeginArray();
      for (const auto& e : v.get_array()) writeDecoded(w, e);
      w.EndArray();
      return;
    case boost::json::kind::string: w.String(v.get_string()); return;
    case boost::json::kind::bool_: w.Bool(v.get_bool()); return;
    case boost::json::kind::null: w.Null(); return;
    default: w.Double(v.to_number<double>()); return;
  }
}

// The Ostrel server's own refusal, with its status and, when it said them in JSON, its words.
void passOstrelRefusal(httpd::ResponseWriter& w, long status, std::string_view contentType,
                       std::string_view body) {
  // A JSON body cut at 64 KiB no longer parses and falls back to the generic reply below.
  body = body.substr(0, kRefusalLimit);
  // The type is trimmed, lowercased and prefix-matched, so "Application/JSON; charset=utf-8"
  // counts; a JSON array or string still gets "serverError", with the appliance's status either
  // way.
  if (base::ToLower(base::TrimSpace(contentType)).starts_with("application/json")) {
    if (auto v = base::json::Parse(body); v && v->is_object()) {
      base::json::Writer out;
      writeDecoded(out, *v);
      return writeJSON(w, static_cast<unsigned>(status), out.Take());
    }
  }
  writeErr(w, static_cast<unsigned>(status), "serverError");
}

std::string lastElement(std::string_view path) {
  // Either separator counts: "a/b\\c.pdf" gives "c.pdf", a path without one comes back whole, one
  // ending in a separator gives "".
  size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

struct ShareOutRoutes::Request {
  std::string kind, text, subject, name, type, data, source, share, path, mxc, href;
};

void ShareOutRoutes::Out(httpd::ResponseWriter& w, httpd::Request& r) {
  // The host is checked before the body is read, so a build without one answers 409 at once.
  if (r.Method() != "POST") return writeErr(w, 405, "methodNotAllowed");
  if (!host_) return writeErr(w, 409, "shareUnsupported");
  auto body = readCapped(r, kShareOutBodyLimit);
  // Only an oversized body gets 413; any other read failure joins undecodable JSON in the 400
  // below.
  if (!body && body.error().Is(kTooLarge)) return writeErr(w, 413, "tooLarge");
  Request q;
  if (!body || base::json::DecodeText(*body, {{"kind", &q.kind},
                                              {"text", &q.text},
                                              {"subject", &q.subject},
                                              {"name", &q.name},
                                              {"type", &q.type},
                                              {"data", &q.data},
                                              {"source", &q.source},
                                              {"share", &q.share},
                                              {"path", &q.path},
                                              {"mxc", &q.mxc},
                                              {"href", &q.href}})) {
    return writeErr(w, 400, "badRequest");
  }
  if (q.kind == "ref") return shareOutRef(w, r, q);
  if (q.kind == "file") {
    // Refuses before decoding when size/4*3, the most the data can decode to, reaches the cap plus
    // 3; the exact decoded size is checked afterwards.
    if (q.data.size() / 4 * 3 >= kShareFileLimit + 3) return writeErr(w, 413, "tooLarge");
    auto bytes = decodeBase64(q.data);
    if (!bytes) return writeErr(w, 400, "badRequest");
    if (bytes->size() > kShareFileLimit) return writeErr(w, 413, "tooLarge");
    auto size = static_cast<int64_t>(bytes->size());
    return shareOutItem(w, r, {.Name = share::SafeName(q.name), .Type = share::MediaType(q.type),
                               .Size = size, .Body = share::BytesBody(std::move(*bytes))});
  }
  if (q.kind == "text") {
    // Whitespace-only text is refused, yet the text is shared untrimmed; only the subject is
    // trimmed.
    if (base::TrimSpace(q.text).empty()) return writeErr(w, 400, "badRequest");
    return shareOutItem(w, r, {.Text = q.text, .Subject = std::string(base::TrimSpace(q.subject))});
  }
  writeErr(w, 400, "badRequest");
}

void ShareOutRoutes::shareOutItem(httpd::ResponseWriter& w, httpd::Request& r, ShareOut item) {
  base::Error e = host_->Share(base::Context(r.StopToken()), std::move(item));
  if (!e) {
    return writeJSON(w, 200, base::json::Writer().BeginObject().Member("ok", true).EndObject().Take());
  }
  // This covers a dialog opened after shareOutRef's own Busy check.
  if (e.Is(kShareBusy)) return writeErr(w, 409, "busy");
  if (e.Is(share::kTooLarge)) return writeErr(w, 413, "tooLarge");
  if (e.Is(kStreamBroke)) return writeErr(w, 502, "unreachable");
  writeErr(w, 500, "shareFailed");
}

void ShareOutRoutes::shareOutRef(httpd::ResponseWriter& w, httpd::Request& r, const Request& q) {
  // An unknown source matches no branch and is refused, so shareRecord below only sees contact or
  // event; checkStickyRef returns an error for a bad href, hence the negation.
  bool ok = (q.source == "drive" && shareRefOK(q.share) && shareRefOK(q.path)) ||
            ((q.source == "contact" || q.source == "event") && !checkStickyRef(q.href)) ||
            (q.source == "chat" && splitMxc(q.mxc));
  if (!ok) return writeErr(w, 400, "badRequest");
  // Asked before anything is fetched, so no appliance request is made while a dialog is open.
  if (host_->Busy()) return writeErr(w, 409, "busy");
  ostrel_->Sync();
  if (q.source == "chat") return shareChatMedia(w, r, q);
  if (q.source == "drive") return shareDriveFile(w, r, q);
  shareRecord(w, r, q);
}

void ShareOutRoutes::shareDriveFile(httpd::ResponseWriter& w, httpd::Request& r, const Request& q) {
  ostrel::Values query{{"share", {q.share}}, {"path", {q.path}}};
  // The ShareFetch runs the relay call and becomes the item's body, so the host reads the download
  // as it arrives; nothing is buffered here.
  auto fetch = std::make_unique<ShareFetch>(
      r.StopToken(), [this, query](const base::Context& ctx, ostrel::AnswerReceiver& out) {
        return ostrel::FilesRelay(ostrel_->Session(), ctx, "GET", "download", query, "", nullptr, out);
      });
  // Head gives the answer's status and content type, or the error that kept them from arriving; on
  // a refusal up to 64 KiB of the body is read to relay.
  auto head = fetch->Head();
  if (!head) return writeRefErr(w, head.error());
  if (head->status != 200) {
    return passOstrelRefusal(w, head->status, head->contentType, fetch->ReadUpTo(kRefusalLimit));
  }
  // The client's name wins over the last path element; the type comes from the name first, then
  // the appliance. Size stays -1 since the length is not known.
  std::string name = share::SafeName(q.name.empty() ? lastElement(q.path) : q.name);
  std::string type = share::TypeOf(name);
  if (type.empty()) type = share::MediaType(head->contentType);
  shareOutItem(w, r, {.Name = std::move(name), .Type = std::move(type), .Body = std::move(fetch)});
}

void ShareOutRoutes::shareChatMedia(httpd::ResponseWriter& w, httpd::Request& r, const Request& q) {
  MxcParts mxc = *splitMxc(q.mxc);
  std::string path = "/_matrix/client/v1/media/download/" + mxc.server + "/" + mxc.media;
  auto fetch = std::make_unique<ShareFetch>(
      r.StopToken(), [this, path](const base::Context& ctx, ostrel::AnswerReceiver& out) {
        return chat_->Relay(ctx, "GET", path, {}, "", nullptr, out);
      });
  auto head = fetch->Head();
  if (!head) return writeRefErr(w, head.error());
  if (head->status != 200) {
    return passOstrelRefusal(w, head->status, head->contentType, fetch->ReadUpTo(kRefusalLimit));
  }
  // Here the client's stated type is preferred, and the name comes only from the request.
  std::string type = share::MediaType(q.type);
  if (type.empty()) type = share::MediaType(head->contentType);
  shareOutItem(w, r, {.Name = share::SafeName(q.name), .Type = std::move(type), .Body = std::move(fetch)});
}

void ShareOutRoutes::shareRecord(httpd::ResponseWriter& w, httpd::Request& r, const Request& q) {
  const RecordKind& kind = q.source == "contact" ? kContact : kEvent;
  // Export support is asked first, bounded to 8 seconds; an unknown answer counts as no export.
  ostrel::Features f = ostrel::FetchFeatures(
      ostrel_->Session(), base::Context(r.StopToken()).WithTimeout(kFeaturesDeadline));
  if (!f.Known || !f.GroupwareExport) return writeErr(w, 409, "noExport");

  auto answer = ostrel::OstrelProxy(ostrel_->Session(), ostrelCallContext(r), "GET", kind.endpoint,
                                    {{"href", {q.href}}, {"format", {std::string(kind.format)}}},
                                    std::nullopt);
  if (!answer) return writeRefErr(w, answer.error());
  if (answer->status != 200) {
    return passOstrelRefusal(w, answer->status, answer->contentType, answer->body);
  }
  std::string type = share::MediaType(answer->contentType);
  // Parameters after ';' are ignored for the match, so "text/vcard; charset=utf-8" matches
  // "text/vcard", but the full type is what gets shared.
  std::string_view bare = std::string_view(type).substr(0, type.find(';'));
  if (std::ranges::find(kind.types, bare) == kind.types.end()) return writeErr(w, 409, "noExport");
  std::string name(base::TrimSpace(q.name));
  if (name.empty()) name = kind.fallback;
  // The suffix check ignores case: "Ann" becomes "Ann.vcf", "ann.VCF" stays, and a blank name
  // becomes "contact.vcf" or "event.ics".
  if (!base::ToLower(name).ends_with(kind.ext)) name += kind.ext;
  auto size = static_cast<int64_t>(answer->body.size());
  shareOutItem(w, r, {.Name = share::SafeName(name), .Type = std::move(type), .Size = size,
                      .Body = share::BytesBody(std::move(answer->body))});
}

}  // namespace server
