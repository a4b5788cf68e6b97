#include "server/pending_open.h"

#include <utility>

namespace server {

void PendingOpen::Put(const NotifyTarget* target) {
  if (target == nullptr) return;
  // A clicked Ostrel notification leads to a web page, never into the interface, so the
  // status poll must not report it.
  if (target->View == "notifications") return;
  std::lock_guard lock(mu_);
  target_ = *target;
}

std::optional<NotifyTarget> PendingOpen::Take() {
  std::lock_guard lock(mu_);
  return std::exchange(target_, std::nullopt);
}

}  // namespace server
