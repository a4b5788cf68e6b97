// /api/chat/config and the relay under /api/chat/_matrix/: the chat view's configuration
// (without the chat token, which stays in the chat client) and its Matrix requests, relayed
// as streams both ways through the chat client's allow-list.
//
// Relayed media keep the uploader's content type, yet they are served from the origin that
// holds the token: only images other than SVG, audio and video are handed out as they are;
// anything else comes as a sandboxed attachment that the web view cannot render.
//
// The chat view calls the relay continuously, so the relay brings the session in line with
// the stored configuration at most once per 30 seconds.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "httpd/listener.h"
#include "ostrel/chat_client.h"
#include "server/ostrel_link.h"

namespace server {

class ChatRoutes {
 public:
  ChatRoutes(std::shared_ptr<OstrelLink> ostrel, std::shared_ptr<ostrel::ChatClient> chat)
      : ostrel_(std::move(ostrel)), chat_(std::move(chat)) {}

  void Config(httpd::ResponseWriter& w, httpd::Request& r);   // GET POST
  void Relay(httpd::ResponseWriter& w, httpd::Request& r);    // any; the relay refuses

 private:
  void syncForChat();

  const std::shared_ptr<OstrelLink> ostrel_;
  const std::shared_ptr<ostrel::ChatClient> chat_;
  std::mutex chatSyncMu_;
  std::chrono::steady_clock::time_point chatSyncedAt_;  // zero: never
};

// Whether a relayed media answer of contentType may be shown inline: an image other than
// SVG, audio or video.
bool chatMediaInline(std::string_view contentType);

}  // namespace server
