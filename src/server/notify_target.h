// Where a notification or a raise request leads in the interface: a view, an item in it
// and a point within the item. Read leniently from JSON; written with `id` and `at`
// omitted when empty.
#pragma once

#include <string>

#include "base/error.h"
#include "base/json.h"

namespace server {

struct NotifyTarget {
  std::string View;
  std::string ID;
  std::string At;

  void WriteJSON(base::json::Writer& w) const;
  bool operator==(const NotifyTarget&) const = default;
};

// The JSON fields of a target, for decoding it alone or as a member of another record.
base::Error decodeTarget(const boost::json::value& v, NotifyTarget& t);

}  // namespace server
