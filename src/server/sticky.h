// The native host of sticky-note windows, as the sticky routes reach it, and their guard.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "httpd/listener.h"

namespace server {

class StickyHost {
 public:
  virtual ~StickyHost() = default;
  // Whether the host can show sticky windows now.
  virtual bool Ready() = 0;
};

// Offered by a sticky host that keeps its notes per account: told, after the settings
// changed the Ostrel authority or the user name, of the new ones.
class AccountListener {
 public:
  virtual ~AccountListener() = default;
  virtual void AccountChanged(const std::string& authority, const std::string& username) = 0;
};

using StickyHandler = std::function<void(httpd::ResponseWriter&, httpd::Request&, StickyHost&)>;

// Answers 405 "<METHOD> required" for another method, 409 "stickyUnsupported" without a
// ready host, and otherwise calls h with the host. Used inside auth.
httpd::Handler stickyRoute(std::string method, std::shared_ptr<StickyHost> host, StickyHandler h);

}  // namespace server
