// /api/sticky/...: the notes view and each sticky page talk to the native sticky host. The
// list is read with GET, everything else is a POST of a small JSON request naming the note;
// stickyRoute (sticky.h) has checked the method and that a ready host is there.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "httpd/listener.h"
#include "server/config_store.h"
#include "server/sticky.h"

namespace server {

// Whose notes are on the desktop: the user name and the authority, each trimmed and in lower
// case, joined by "@"; empty when both are empty.
std::string AccountOf(std::string_view authority, std::string_view username);

class StickyRoutes {
 public:
  explicit StickyRoutes(std::shared_ptr<ConfigStore> config) : config_(std::move(config)) {}

  void List(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host);
  void Open(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host);
  void Close(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host);
  void Paint(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host);
  void Flushed(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host);
  void Drag(httpd::ResponseWriter& w, httpd::Request& r, StickyHost& host);

 private:
  const std::shared_ptr<ConfigStore> config_;
};

}  // namespace server
