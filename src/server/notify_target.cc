/*
 * Writes a target as a JSON object that always has view and has id and at only when they are
 * non-empty, and decodes all three fields by name.
 */
#include "server/notify_target.h"

namespace server {

void NotifyTarget::WriteJSON(base::json::Writer& w) const {
  w.BeginObject().Member("view", View);
  if (!ID.empty()) w.Member("id", ID);
  if (!At.empty()) w.Member("at", At);
  w.EndObject();
}

base::Error decodeTarget(const boost::json::value& v, NotifyTarget& t) {
  return base::json::Decode(v, {{"view", &t.View}, {"id", &t.ID}, {"at", &t.At}});
}

}  // namespace server
