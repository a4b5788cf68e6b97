/*
 * Reads and changes the share inbox on disk, where each set is a folder under dir_ whose
 * items.json lists its items. read is the single way into a set: an invalid ID, a missing or
 * unparsable record, or a record naming another ID all become kNotFound. List scans the inbox and
 * builds Sets from the records, and Open serves one item as a Body. Drop and DropSet take mu_;
 * Drop replaces the record through writeRecord's temporary file and rename, and copies or whole
 * folders are then deleted.
 */
#include "share/inbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "base/random.h"
#include "base/strings.h"
#include "share/errors.h"
#include "share/names.h"

namespace share {
namespace {

constexpr std::string_view kRecordName = "items.json";
constexpr std::string_view kTemporaryPrefix = ".new-";

// Whether file names a copy of the set's own: a bare name that is none of the folder's
// own entries (".", "..", the record or a record being written), which an item must never
// reach, as dropping it would delete them.
bool storedCopyName(std::string_view file) {
  // A name containing '/' such as "../x" could reach outside the set folder, so it never counts as
  // a copy.
  return !file.empty() && file.find('/') == std::string_view::npos && file != "." &&
         file != ".." && file != kRecordName && !file.starts_with(kTemporaryPrefix);
}

std::unique_ptr<Body> openRegular(const std::string& path, base::Error& cause, int64_t& size) {
  // O_NONBLOCK: a pipe in the inbox must not hold the request until a writer comes.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    cause = base::SystemError("open " + path, errno);
    return nullptr;
  }
  // fstat works on the descriptor, so the file checked is the one that will be read. open has
  // already followed any symlink, so a link that ends at a regular file passes.
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    cause = base::SystemError("stat " + path, errno);
    ::close(fd);
    return nullptr;
  }
  // A FIFO, a folder or a device is refused with the cause "not a file".
  if (!S_ISREG(st.st_mode)) {
    cause = base::Error("not a file");
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Blocking mode was restored just above so that later reads wait for data. size is what the file
  // holds at open time, which Open reports instead of the recorded size.
  size = st.st_size;
  return FileBody(fd);
}

std::expected<Opened, OpenError> openFile(const std::string& path, const Item& item) {
  base::Error cause;
  int64_t size = 0;
  auto body = openRegular(path, cause, size);
  // Every failure becomes GoneError with the cause appended, e.g. "gone0: the file is no longer
  // there: not a file".
  if (!body) return std::unexpected(OpenError{GoneError(item.Name, cause), item.Name});
  return Opened{item, size, std::move(body)};
}

base::Error removeSet(const std::string& dir) {
  std::error_code ec;
  // The error_code overload keeps remove_all from throwing; for remove_all, a path that does not
  // exist is no error.
  std::filesystem::remove_all(dir, ec);
  if (ec) return base::Error::Wrap("share: removing the set", base::Error(ec.message()));
  return {};
}

bool isDir(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a symlink to a set folder is not taken for a set by List or
  // DropSet.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void WriteSet(base::json::Writer& w, const Set& s) {
  w.BeginObject()
      .Member("id", s.ID)
      .Member("received", FormatTimestamp(s.Received))
      .Member("source", s.Source)
      .Key("items")
      .BeginArray();
  for (const Item& item : s.Items) {
    w.BeginObject();
    WriteItem(w, item);
    w.EndObject();
  }
  w.EndArray().EndObject();
}

std::string DefaultInboxDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME is ignored in favour of the home folder.
  std::string data = (xdg != nullptr && xdg[0] == '/') ? xdg : base::HomeDir() + "/.local/share";
  return data + "/nuvro-client/share-inbox";
}

std::string Inbox::setDir(std::string_view id) const { return dir_ + "/" + std::string(id); }

base::Result<Record> Inbox::read(std::string_view id) const {
  if (!ValidID(id)) return base::Fail(kNotFound);
  // Any read failure, including a record that is absent, is reported as kNotFound.
  auto text = base::ReadFile(setDir(id) + "/" + std::string(kRecordName));
  if (!text) return base::Fail(kNotFound);
  auto r = ParseRecord(*text);
  // A record whose id differs from its folder's name is treated as missing, so a copied set folder
  // cannot pass for another set.
  if (!r || r->ID != id) return base::Fail(kNotFound);
  return r;
}

base::Result<std::vector<Set>> Inbox::List() const {
  DIR* d = ::opendir(dir_.c_str());
  if (d == nullptr) {
    // A missing inbox is an empty list; other failures, such as the path being a plain file, are
    // returned wrapped.
    if (errno == ENOENT) return std::vector<Set>{};
    return base::Fail(base::Error::Wrap("share: reading the inbox",
                                        base::SystemError("open " + dir_, errno)));
  }
  std::vector<std::string> ids;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (ValidID(name) && isDir(setDir(name))) ids.push_back(std::move(name));
  }
  ::closedir(d);

  std::vector<Set> sets;
  for (const std::string& id : ids) {
    auto r = read(id);
    // A set whose record cannot be read is skipped rather than failing the whole list.
    if (!r) continue;
    Set s{r->ID, r->Received, r->Source, {}};
    for (StoredItem& item : r->Items) s.Items.push_back(std::move(item.item));
    sets.push_back(std::move(s));
  }
  std::ranges::sort(sets,  // identifiers are unique, so no two sets tie
                     [](const Set& a, const Set& b) {
    // SameInstant compares instants across zones, so 12:00+02:00 and 10:00Z tie and the ID
    // decides.
    if (!a.Received.SameInstant(b.Received)) return a.Received.After(b.Received);
    return a.ID > b.ID;
  });
  return sets;
}

std::expected<Opened, OpenError> Inbox::Open(std::string_view id, int64_t n) const {
  auto r = read(id);
  if (!r) return std::unexpected(OpenError{r.error(), ""});
  auto it = std::ranges::find_if(r->Items, [n](const StoredItem& s) { return s.item.N == n; });
  if (it == r->Items.end()) return std::unexpected(OpenError{kNotFound, ""});
  const Item& item = it->item;
  if (item.Kind == "folder") return std::unexpected(OpenError{kFolder, ""});
  // A text item is served from its recorded text, with Size the text's length in bytes.
  if (item.Text) return Opened{item, static_cast<int64_t>(item.Text->size()), BytesBody(*item.Text)};
  // When a path is recorded it is used and any copy name is ignored.
  if (!it->Path.empty()) return openFile(it->Path, item);
  if (storedCopyName(it->File)) return openFile(setDir(id) + "/" + it->File, item);
  // An item with no text, no path and no acceptable copy name is gone with no cause.
  return std::unexpected(OpenError{GoneError(item.Name), item.Name});
}

base::Result<int64_t> Inbox::Drop(std::string_view id, int64_t n) {
  // The lock spans the read, the rewrite and the deletes, so two drops from one set cannot
  // overwrite each other's record.
  std::lock_guard lock(mu_);
  auto r = read(id);
  if (!r) return base::Fail(r.error());
  auto it = std::ranges::find_if(r->Items, [n](const StoredItem& s) { return s.item.N == n; });
  if (it == r->Items.end()) return base::Fail(kNotFound);
  // The dropped entry is kept so its copy can be deleted once the new record is in place.
  StoredItem dropped = std::move(*it);
  r->Items.erase(it);

  std::string dir = setDir(id);
  // Dropping the last item removes the whole folder, record and copies included, and returns 0.
  if (r->Items.empty()) {
    if (base::Error e = removeSet(dir)) return base::Fail(e);
    return 0;
  }
  // If the record cannot be written the copy is kept, so the unchanged record still names an
  // existing file.
  if (base::Error e = writeRecord(dir, *r)) return base::Fail(e);
  if (storedCopyName(dropped.File)) {
    ::unlink((dir + "/" + dropped.File).c_str());  // a copy left behind only takes space
  }
  return static_cast<int64_t>(r->Items.size());
}

base::Error Inbox::DropSet(std::string_view id) {
  std::lock_guard lock(mu_);
  // Unlike read this needs no readable record, so a damaged set can still be removed; a symlink, a
  // plain file or an absent name gives kNotFound.
  if (!ValidID(id) || !isDir(setDir(id))) return kNotFound;
  return removeSet(setDir(id));
}

base::Error Inbox::writeRecord(const std::string& dir, const Record& r) const {
  // Eight random bytes give sixteen hex digits after ".new-", and O_EXCL refuses a name that
  // already exists.
  auto suffix = base::RandomBytes(8);
  if (!suffix) return base::Error::Wrap("share: the record", suffix.error());
  std::string temporary = dir + "/" + std::string(kTemporaryPrefix) + base::HexLower(*suffix);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return base::Error::Wrap("share: the record", base::SystemError("open " + temporary, errno));
  }
  base::Error e = base::WriteAll(fd, EncodeRecord(r));
  // A close error is kept only when the write succeeded, so the first failure is the one reported.
  if (::close(fd) != 0 && !e) e = base::SystemError("close " + temporary, errno);
  // rename replaces items.json in one step, which lets readers go without the lock.
  if (!e && ::rename(temporary.c_str(), (dir + "/" + std::string(kRecordName)).c_str()) != 0) {
    e = base::SystemError("rename " + temporary, errno);
  }
  if (!e) return {};
  ::unlink(temporary.c_str());
  return base::Error::Wrap("share: the record", e);
}

}  // namespace share
