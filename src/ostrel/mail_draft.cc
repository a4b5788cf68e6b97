#include "ostrel/mail_draft.h"

#include "ostrel/call_long.h"

namespace ostrel {
namespace {

constexpr std::chrono::milliseconds kUploadTimeout = std::chrono::seconds(300);
constexpr size_t kAnswerLimit = 4194304;

}  // namespace

base::Result<DraftAnswer> MailDraft(Session& s, const base::Context& ctx,
                                    std::string_view contentType, std::string_view body) {
  auto form = checkedDraft(contentType, body);
  if (!form) return base::Fail(form.error());
  auto a = CallLong(s, ctx, "POST", "/api/mail/compose", form->contentType, std::move(form->body),
                    kUploadTimeout, kAnswerLimit);
  // An answer over the limit fails (kTooLarge) rather than pass, cut, for the whole reply.
  if (!a) return base::Fail(a.error());
  return DraftAnswer{a->status, "application/json; charset=utf-8", std::move(a->body)};
}

}  // namespace ostrel
