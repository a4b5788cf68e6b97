// The share inbox: a folder holding one folder per shared set, named by the set's
// identifier, with the set's record (items.json) and the copies of its files. This unit
// reads, serves and removes sets; the native side that shares into the client writes them.
//
// List, Open and the record reader take no lock: a record is only ever replaced by a rename,
// so a reader sees the old or the new one. Drop and DropSet are serialised, so that two
// removals from one set keep each other's change. A set whose record is damaged or does not
// name its own folder is invisible to List and "no such set or item" to everything else.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "share/body.h"
#include "share/record.h"

namespace share {

// A set as the interface sees it: the record without where the items' bytes lie.
struct Set {
  std::string ID;
  Timestamp Received;
  std::string Source;
  std::vector<Item> Items;
};

void WriteSet(base::json::Writer& w, const Set& s);

// An item opened for reading: Size is what the body holds now, not what was recorded.
struct Opened {
  Item item;
  int64_t Size = 0;
  std::unique_ptr<Body> body;
};

// Why Open failed; for a file that is gone (err.Is(kGone)), name is the item's name.
struct OpenError {
  base::Error err;
  std::string name;
};

// ${XDG_DATA_HOME:-~/.local/share}/nuvro-client/share-inbox; the native share handler
// creates it (0700).
std::string DefaultInboxDir();

class Inbox {
 public:
  explicit Inbox(std::string dir) : dir_(std::move(dir)) {}

  // Newest first, sets received at the same instant by identifier, descending. A missing
  // inbox is empty.
  base::Result<std::vector<Set>> List() const;
  // A text carried whole, a file left in place (Path) or a copy in the set's folder (File);
  // a folder is kFolder, a file that is no longer a readable regular file is gone.
  std::expected<Opened, OpenError> Open(std::string_view id, int64_t n) const;
  // Removes one item and returns how many are left; the last one takes the set with it. A
  // copy in the set's folder is deleted after the record no longer names it; a file left in
  // place belongs to the user and stays.
  base::Result<int64_t> Drop(std::string_view id, int64_t n);
  base::Error DropSet(std::string_view id);
  const std::string& Dir() const { return dir_; }

  // Writing and ageing sets belong to the native share handler, which this build does not
  // have: nothing writes a set, so none is old, and Sweep removes none.
  int Sweep() { return 0; }

 private:
  std::string setDir(std::string_view id) const;
  base::Result<Record> read(std::string_view id) const;
  base::Error writeRecord(const std::string& dir, const Record& r) const;

  const std::string dir_;
  std::mutex mu_;
};

}  // namespace share
