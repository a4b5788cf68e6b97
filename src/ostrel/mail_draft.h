// Mail drafts handed to the Ostrel server's composer. Only a new draft passes: a multipart
// form of one "action" (exactly "draft"), one "message" (a JSON object of the composer's
// keys, keeping no attachment of an earlier draft) and up to 50 named "file" attachments.
// The form is taken apart and built anew, so nothing but those parts, with names escaped and
// content types reduced to their media type, reaches the server.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/session.h"

namespace ostrel {

extern const base::Error kDraftTooLarge;  // "the draft is larger than the composer takes"
// "only a new draft may be saved through the client"; every refusal of the form wraps it.
extern const base::Error kNotNewDraft;

inline constexpr size_t kDraftLimit = 30408704;  // 29 MiB
inline constexpr size_t kDraftAttachments = 50;

struct DraftForm {
  std::string contentType;  // "multipart/form-data; boundary=..."
  std::string body;
};

struct DraftAnswer {
  long status = 0;
  std::string contentType;
  std::string body;
};

// Saves the draft: the composer's status and answer (up to 4 MiB; a longer one fails), or
// the form's refusal, or why the server could not be asked.
base::Result<DraftAnswer> MailDraft(Session& s, const base::Context& ctx,
                                    std::string_view contentType, std::string_view body);

// The form checked and rebuilt with a fresh boundary.
base::Result<DraftForm> checkedDraft(std::string_view contentType, std::string_view body);
// A part's Content-Type reduced to its lower-case media type; "application/octet-stream"
// when missing, unparseable or without a subtype.
std::string attachmentType(std::string_view header);

}  // namespace ostrel
