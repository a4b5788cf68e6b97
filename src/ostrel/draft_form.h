// The form of a new mail draft, checked and built anew. Only a new draft passes: a multipart
// form of one "action" (exactly "draft"), one "message" (a JSON object of the composer's keys,
// keeping no attachment of an earlier draft) and up to 50 named "file" attachments. The
// rebuilt form holds nothing but those parts, with file names escaped and content types
// reduced to their media type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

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

// The form checked and rebuilt with a fresh boundary.
base::Result<DraftForm> checkedDraft(std::string_view contentType, std::string_view body);
// A part's Content-Type reduced to its lower-case media type; "application/octet-stream"
// when missing, unparseable or without a subtype.
std::string attachmentType(std::string_view header);

}  // namespace ostrel
