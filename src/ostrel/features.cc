/*
 * Fetches the feature list for the session's user. Every failure becomes a fallback record with
 * VPN and phone on and a reason word. FetchFeatures makes one session call and decodes a 200
 * answer; otherwise it takes the reason from the error through featureReason, or from the status.
 * WriteFeatures emits the record for the interface.
 */
#include "ostrel/features.h"

#include "ostrel/errors.h"
#include "ostrel/ostrel_request.h"

namespace ostrel {

Features FetchFeatures(Session& session, const base::Context& ctx) {
  // The request has no body (nullopt), and the answer is read only up to kCallReadLimit.
  auto a = session.Call(ctx, "GET", "/api/system/client/features", kCallReadLimit, std::nullopt);
  // An answer too large to read is as unusable as one that does not decode.
  if (!a && a.error().Is(kTooLarge)) return UnknownFeatures("serverError");
  // Other failures map through featureReason: for example kNoCredentials gives "noCredentials",
  // and an error matching none of the listed conditions, such as a network failure, gives
  // "unreachable".
  if (!a) return UnknownFeatures(featureReason(a.error()));
  if (a->status == 200) {
    // A 200 answer whose body does not decode falls through to the line below and is reported as
    // "serverError".
    if (auto f = decodeFeatures(a->body)) {
      f->Known = true;
      return *f;
    }
  }
  // For example, 401 gives "rejected", while 403, 500, or an undecodable 200 all give
  // "serverError".
  return UnknownFeatures(a->status == 401 ? "rejected" : "serverError");
}

Features UnknownFeatures(std::string_view reason) {
  Features f;
  f.VPN = true;
  f.Phone = true;
  f.Reason = reason;
  return f;
}

// The checks run in this order, so an error that matches several conditions takes the first word
// listed.
std::string featureReason(const base::Error& e) {
  if (e.Is(kNotConfigured)) return "notConfigured";
  if (e.Is(kNoCredentials)) return "noCredentials";
  if (e.Is(kSignInInBrowser)) return "signIn";
  if (e.Is(kRejected)) return "rejected";
  if (e.Is(kNoSession)) return "serverError";
  return "unreachable";
}

base::Result<Features> decodeFeatures(std::string_view json) {
  Features f;
  // Keys absent from the JSON leave their fields at the struct default of false; Known stays false
  // until FetchFeatures sets it.
  base::Error e = base::json::DecodeText(
      json, {{"vpn", &f.VPN},
             {"phone", &f.Phone},
             {"groupware", &f.Groupware},
             {"strova", &f.Strova},
             {"drive", &f.Drive},
             {"notes", &f.Notes},
             {"tasks", &f.Tasks},
             {"notify", &f.Notify},
             {"mail", &f.Mail},
             {"groupwareImport", &f.GroupwareImport},
             {"groupwareImportEvents", &f.GroupwareImportEvents},
             {"groupwareExport", &f.GroupwareExport},
             {"mailDraftLink", &f.MailDraftLink}});
  if (e) return base::Fail(e);
  return f;
}

void WriteFeatures(base::json::Writer& w, const Features& f) {
  w.BeginObject()
      .Member("vpn", f.VPN)
      .Member("phone", f.Phone)
      .Member("groupware", f.Groupware)
      .Member("strova", f.Strova)
      .Member("drive", f.Drive)
      .Member("notes", f.Notes)
      .Member("tasks", f.Tasks)
      .Member("notify", f.Notify)
      .Member("mail", f.Mail)
      .Member("groupwareImport", f.GroupwareImport)
      .Member("groupwareImportEvents", f.GroupwareImportEvents)
      .Member("groupwareExport", f.GroupwareExport)
      .Member("mailDraftLink", f.MailDraftLink)
      .Member("known", f.Known);
  // The reason key appears only on fallback records, since decoded lists leave Reason empty.
  if (!f.Reason.empty()) w.Member("reason", f.Reason);
  w.EndObject();
}

}  // namespace ostrel
