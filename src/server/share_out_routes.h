// /api/share/out: the interface hands a text, a file it holds, or a reference to something
// on the Ostrel server (a drive file, a chat attachment, a contact, an event) to the native
// share-out host. References are fetched here and streamed to the host, so that the
// interface never downloads them; nothing fetched is kept on disk. Without a host the route
// answers 409 "shareUnsupported".
#pragma once

#include <memory>

#include "httpd/listener.h"
#include "ostrel/chat_client.h"
#include "server/ostrel_link.h"
#include "server/share_out_host.h"

namespace server {

class ShareOutRoutes {
 public:
  // host: none in a build without a native share-out host.
  ShareOutRoutes(std::shared_ptr<OstrelLink> ostrel, std::shared_ptr<ostrel::ChatClient> chat,
                 std::shared_ptr<ShareOutHost> host)
      : ostrel_(std::move(ostrel)), chat_(std::move(chat)), host_(std::move(host)) {}

  void Out(httpd::ResponseWriter& w, httpd::Request& r);  // POST

 private:
  struct Request;
  void shareOutRef(httpd::ResponseWriter& w, httpd::Request& r, const Request& q);
  void shareDriveFile(httpd::ResponseWriter& w, httpd::Request& r, const Request& q);
  void shareChatMedia(httpd::ResponseWriter& w, httpd::Request& r, const Request& q);
  void shareRecord(httpd::ResponseWriter& w, httpd::Request& r, const Request& q);
  void shareOutItem(httpd::ResponseWriter& w, httpd::Request& r, ShareOut item);

  const std::shared_ptr<OstrelLink> ostrel_;
  const std::shared_ptr<ostrel::ChatClient> chat_;
  const std::shared_ptr<ShareOutHost> host_;
};

}  // namespace server
