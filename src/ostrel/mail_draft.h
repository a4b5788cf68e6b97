// Mail drafts handed to the Ostrel server's composer: the form is checked and rebuilt
// (draft_form.h), then uploaded as one long call.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/draft_form.h"
#include "ostrel/session.h"

namespace ostrel {

struct DraftAnswer {
  long status = 0;
  std::string contentType;
  std::string body;
};

// Saves the draft: the composer's status and answer (up to 4 MiB; a longer one fails with
// kTooLarge), or the form's refusal, or why the server could not be asked.
base::Result<DraftAnswer> MailDraft(Session& s, const base::Context& ctx,
                                    std::string_view contentType, std::string_view body);

}  // namespace ostrel
