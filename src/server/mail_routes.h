// /api/mail/compose: a message the interface hands over to be opened in the Ostrel server's
// mail composer, as a new draft with its attachments (ostrel/mail_draft.h). The upload is
// carried through even if the interface stops waiting.
#pragma once

#include <memory>

#include "httpd/listener.h"
#include "server/ostrel_link.h"

namespace server {

class MailRoutes {
 public:
  explicit MailRoutes(std::shared_ptr<OstrelLink> ostrel) : ostrel_(std::move(ostrel)) {}

  // POST only: 413 "tooLarge" for a form over 29 MiB, 400 "badRequest" for one that is not a
  // new draft, 502 "unreachable" when the composer cannot be asked; otherwise its answer.
  void MailDraft(httpd::ResponseWriter& w, httpd::Request& r);

 private:
  const std::shared_ptr<OstrelLink> ostrel_;
};

}  // namespace server
