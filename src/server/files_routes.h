// /api/files/ and /api/media/: the file drive's calls, relayed to the Ostrel server as
// streams both ways (nothing of a file is held here), and the native media handler's
// prefix. Every download is handed out as an attachment that the web view cannot render
// (attachment.h, "Content-Security-Policy: sandbox"), as a share's file is served from the
// origin that holds the token, and a download may carry the token in its address.
#pragma once

#include <memory>

#include "httpd/listener.h"
#include "server/ostrel_link.h"

namespace server {

class FilesRoutes {
 public:
  // media: the native media handler, or none (then /api/media/ answers 404).
  FilesRoutes(std::shared_ptr<OstrelLink> ostrel, httpd::Handler media)
      : ostrel_(std::move(ostrel)), media_(std::move(media)) {}

  // Any method; the relay refuses what its operation does not take.
  void Relay(httpd::ResponseWriter& w, httpd::Request& r);
  void Media(httpd::ResponseWriter& w, httpd::Request& r);

 private:
  const std::shared_ptr<OstrelLink> ostrel_;
  const httpd::Handler media_;
};

}  // namespace server
