// What the Ostrel server enables for the user, and the reason words that say why the list
// is not known. The interface shows the VPN and the phone whenever it is not known.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"
#include "ostrel/session.h"

namespace ostrel {

struct Features {
  bool VPN = false;
  bool Phone = false;
  bool Groupware = false;
  bool Strova = false;
  bool Drive = false;
  bool Notes = false;
  bool Tasks = false;
  bool Notify = false;
  bool Mail = false;
  bool GroupwareImport = false;
  bool GroupwareImportEvents = false;
  bool GroupwareExport = false;
  bool MailDraftLink = false;
  bool Known = false;   // the list came from the server
  std::string Reason;   // why it did not; omitted from JSON when empty
};

// The list for the session's user. Never fails: a list that cannot be had is UnknownFeatures
// with its reason.
Features FetchFeatures(Session& session, const base::Context& ctx);
// VPN and Phone on, everything else off, not known, for that reason.
Features UnknownFeatures(std::string_view reason);
// The reason word for an error of the client: "notConfigured", "noCredentials", "signIn",
// "rejected", "serverError" or "unreachable".
std::string featureReason(const base::Error& e);
// The server's answer, members missing from it off; Known and Reason are not read.
base::Result<Features> decodeFeatures(std::string_view json);
// The record as the interface reads it, members in field order.
void WriteFeatures(base::json::Writer& w, const Features& f);

}  // namespace ostrel
