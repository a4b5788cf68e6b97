// A set's record file, items.json: what was shared, as JSON. Reading is lenient about
// unknown members and letter case, and strict about types: a member of the wrong type makes
// the record unreadable. Writing gives the compact form with members in field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "share/timestamp.h"

namespace share {

// An item as the interface sees it.
struct Item {
  int64_t N = 0;
  std::string Kind;  // "file", "text" or "folder"
  std::string Name;
  std::string Type;
  int64_t Size = 0;
  std::optional<std::string> Text;  // a text carried whole; "" is present
  std::string Subject;
};

// An item with where its bytes lie: a file left in place (Path) or a copy in the set's
// folder (File).
struct StoredItem {
  Item item;
  std::string Path;
  std::string File;
};

struct Record {
  std::string ID;
  Timestamp Received;
  std::string Source;
  std::vector<StoredItem> Items;
};

base::Result<Record> ParseRecord(std::string_view text);
std::string EncodeRecord(const Record& r);
void WriteItem(base::json::Writer& w, const Item& item);

}  // namespace share
