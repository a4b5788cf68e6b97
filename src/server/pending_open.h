// A place in the interface the user asked to open from outside (a clicked notification or
// a raise request), kept until the interface's next status poll collects it. A later
// request replaces an earlier one that was not collected.
#pragma once

#include <mutex>
#include <optional>

#include "server/notify_target.h"

namespace server {

class PendingOpen {
 public:
  // Keeps target unless it is absent or leads out of the interface.
  void Put(const NotifyTarget* target);
  std::optional<NotifyTarget> Take();

 private:
  std::mutex mu_;
  std::optional<NotifyTarget> target_;
};

}  // namespace server
