/*
 * Tests Inbox against real folders in a temporary directory: listing and ordering, which sets stay
 * hidden, opening each kind of item, what counts as gone, dropping items and whole sets, a record
 * that cannot be written, and the default inbox path. The helpers build the record JSON by hand,
 * so each test controls exactly what items.json says. readAll drains a Body until it reports 0 or
 * fails.
 */
#include "share/inbox.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "share/errors.h"
#include "share/test_support.h"

namespace share {
namespace {

using testing::TempDir;
using testing::writeFile;
using testing::writeSet;

// Sixteen-character identifiers; the tests below expect the fifteen-character and dotted names to
// be refused.
const std::string kA = "aaaaaaaaaaaaaaaa";
const std::string kB = "bbbbbbbbbbbbbbbb";
const std::string kC = "cccccccccccccccc";

// received is spliced in raw, so a test can vary zones and fractions of a second.
std::string record(const std::string& id, const std::string& received, const std::string& items) {
  return R"({"id":")" + id + R"(","received":")" + received + R"(","source":"test","items":[)" +
         items + "]}";
}

// where is one extra JSON member, such as "file":"x" or "path":"/y", or empty for an item with
// neither; the recorded size is always 1.
std::string fileItem(int n, const std::string& name, const std::string& where) {
  return R"({"n":)" + std::to_string(n) + R"(,"kind":"file","name":")" + name +
         R"(","type":"","size":1)" + (where.empty() ? "" : "," + where) + "}";
}

std::string readAll(Body& body) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = body.Read(buf, sizeof buf);
    // A read error ends the loop just like the end of the body, so a failing body shows up as
    // short content.
    if (!n || *n == 0) return out;
    out.append(buf, *n);
  }
}

std::vector<std::string> ids(const std::vector<Set>& sets) {
  std::vector<std::string> out;
  out.reserve(sets.size());
  for (const Set& s : sets) out.push_back(s.ID);
  return out;
}

class InboxTest : public ::testing::Test {
 protected:
  std::string dir(const std::string& id) { return tmp.path() + "/" + id; }
  TempDir tmp;
  // Declared after tmp, so the folder exists before the inbox is built on it.
  Inbox inbox{tmp.path()};
};

TEST_F(InboxTest, AMissingInboxIsEmpty) {
  // A folder that does not exist lists as empty, not as an error.
  Inbox missing(tmp.path() + "/none");
  auto sets = missing.List();
  ASSERT_TRUE(sets);
  EXPECT_TRUE(sets->empty());
}

TEST_F(InboxTest, AnInboxThatIsNotAFolderCannotBeRead) {
  writeFile(tmp.path() + "/plain", "x");
  // A plain file where the inbox should be cannot be opened as a folder, so List returns the
  // wrapped error.
  auto sets = Inbox(tmp.path() + "/plain").List();
  ASSERT_FALSE(sets);
  EXPECT_TRUE(sets.error().Text().starts_with("share: reading the inbox: ")) << sets.error().Text();
}

TEST_F(InboxTest, ListsReadableSetsNewestFirst) {
  writeSet(tmp.path(), kA, record(kA, "2024-03-01T10:00:00Z", ""));
  // The same instant as kA, said in another zone: the identifiers decide, descending.
  writeSet(tmp.path(), kC, record(kC, "2024-03-01T12:00:00+02:00", ""));
  // kB is a day later, so it comes first; its fractional second checks that such timestamps parse.
  writeSet(tmp.path(), kB, record(kB, "2024-03-02T10:00:00.5Z", R"({"n":1,"kind":"text","name":"n","type":"","size":2,"text":"hi"})"));
  // Left out: names that are not identifiers, a damaged record, a record naming another set,
  // a plain file, and a link to a set.
  writeSet(tmp.path(), "short-id-15char", record("short-id-15char", "2025-01-01T00:00:00Z", ""));
  writeSet(tmp.path(), "dotted.identifier", record("dotted.identifier", "2025-01-01T00:00:00Z", ""));
  // A record cut off in the middle of its JSON.
  writeSet(tmp.path(), "damagedrecord0000", "{\"id\":\"damagedrecord0000\",");
  // A readable record inside a folder named for another ID.
  writeSet(tmp.path(), "otheridentifier00", record(kA, "2025-01-01T00:00:00Z", ""));
  writeFile(dir("plainfile0000000"), "x");
  // List skips this link to kA's folder because isDir uses lstat, so kA appears only once.
  std::filesystem::create_directory_symlink(dir(kA), dir("linkedset0000000"));

  auto sets = inbox.List();
  ASSERT_TRUE(sets) << sets.error().Text();
  // kC ties with kA at the same instant and comes first by descending ID.
  EXPECT_EQ(ids(*sets), (std::vector<std::string>{kB, kC, kA}));
  // The timestamp keeps the zone it was written in.
  EXPECT_EQ(FormatTimestamp((*sets)[1].Received), "2024-03-01T12:00:00+02:00");
  ASSERT_EQ((*sets)[0].Items.size(), 1u);
  EXPECT_EQ((*sets)[0].Items[0].Text, "hi");

  // What List leaves out, the other operations do not find either.
  for (std::string id : {"short-id-15char", "dotted.identifier", "damagedrecord0000", "otheridentifier00"}) {
    EXPECT_TRUE(inbox.Open(id, 1).error().err.Is(kNotFound)) << id;
    EXPECT_TRUE(inbox.Drop(id, 1).error().Is(kNotFound)) << id;
  }
  EXPECT_TRUE(inbox.DropSet("short-id-15char").Is(kNotFound));
  EXPECT_TRUE(inbox.DropSet("plainfile0000000").Is(kNotFound));
  // A well-formed ID with no folder at all.
  EXPECT_TRUE(inbox.DropSet("dddddddddddddddd").Is(kNotFound));
}

TEST_F(InboxTest, OpensTextsCopiesAndFilesLeftInPlace) {
  writeFile(tmp.path() + "/outside.txt", "left in place");
  std::string set = writeSet(tmp.path(), kA, record(kA, "2024-03-01T10:00:00Z",
      R"({"n":1,"kind":"text","name":"","type":"","size":5,"text":""},)" +
      fileItem(2, "copy.txt", R"("file":"copy.txt")") + "," +
      fileItem(3, "outside.txt", R"("path":")" + tmp.path() + R"(/outside.txt")") + "," +
      R"({"n":4,"kind":"folder","name":"dir","type":"","size":0,"path":"/"})"));
  writeFile(set + "/copy.txt", "the copy");

  // Item 1 records size 5 but carries an empty text; Open reports the text's length, 0.
  auto text = inbox.Open(kA, 1);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Size, 0);
  EXPECT_EQ(readAll(*text->body), "");

  auto copy = inbox.Open(kA, 2);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Size, 8);  // what is there now, not the recorded size
  EXPECT_EQ(copy->item.Name, "copy.txt");
  EXPECT_EQ(readAll(*copy->body), "the copy");

  auto outside = inbox.Open(kA, 3);
  ASSERT_TRUE(outside);
  EXPECT_EQ(readAll(*outside->body), "left in place");

  // A folder item is refused even though its path exists.
  EXPECT_TRUE(inbox.Open(kA, 4).error().err.Is(kFolder));
  // The record has no item 5.
  EXPECT_TRUE(inbox.Open(kA, 5).error().err.Is(kNotFound));
}

TEST_F(InboxTest, WhatIsNotARegularFileIsGone) {
  std::string set = dir(kA);
  std::filesystem::create_directories(set);
  // A plain open of this FIFO would wait for a writer; openRegular opens it non-blocking and then
  // refuses it.
  ASSERT_EQ(mkfifo((set + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(set + "/missing", set + "/dangling");
  writeFile(set + "/target.txt", "via a link");
  std::filesystem::create_symlink(set + "/target.txt", set + "/link.txt");
  writeFile(tmp.path() + "/x", "outside the set");
  // Each case gives where an item claims to be and the text expected after the gone message. An
  // empty cause means the name was refused before any open, and the last case has neither a file
  // nor a path.
  struct Case {
    std::string where, cause;
  } cases[] = {
      {R"("file":"fifo")", ": not a file"},
      {R"("file":"dangling")", ": open " + set + "/dangling: no such file or directory"},
      {R"("path":")" + tmp.path() + R"(")", ": not a file"},  // a folder named by path
      {R"("file":"../x")", ""},
      {R"("file":".")", ""},
      {R"("file":"..")", ""},
      {R"("file":"items.json")", ""},
      {R"("file":".new-0123abcd")", ""},
      {"", ""},
  };
  // Item 1 names a symlink inside the set; items 2 to 10 are the cases in order.
  std::string items = fileItem(1, "linked", R"("file":"link.txt")");
  for (size_t i = 0; i < std::size(cases); ++i) {
    items += "," + fileItem(static_cast<int>(i) + 2, "gone" + std::to_string(i), cases[i].where);
  }
  writeFile(set + "/items.json", record(kA, "2024-03-01T10:00:00Z", items));
  // The temporary file really exists, so refusing ".new-0123abcd" has to come from the name rule,
  // not from a missing file.
  writeFile(set + "/.new-0123abcd", "a record being written");

  auto linked = inbox.Open(kA, 1);
  ASSERT_TRUE(linked);  // a link that ends at a regular file is followed
  EXPECT_EQ(readAll(*linked->body), "via a link");
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto got = inbox.Open(kA, static_cast<int64_t>(i) + 2);
    ASSERT_FALSE(got) << cases[i].where;
    std::string name = "gone" + std::to_string(i);
    EXPECT_TRUE(got.error().err.Is(kGone)) << cases[i].where;
    EXPECT_EQ(got.error().name, name);
    EXPECT_EQ(got.error().err.Text(), name + ": the file is no longer there" + cases[i].cause);
  }
}

TEST_F(InboxTest, DropRemovesTheItemThenItsCopy) {
  writeFile(tmp.path() + "/mine.txt", "the user's");
  // A nanosecond and a +01:00 zone check that rewriting the record keeps the received time
  // exactly.
  std::string set = writeSet(tmp.path(), kA, record(kA, "2024-03-01T10:00:00.000000001+01:00",
      fileItem(1, "a", R"("file":"a.txt")") + "," + fileItem(2, "b", R"("file":"b.txt")") + "," +
      fileItem(3, "mine", R"("path":")" + tmp.path() + R"(/mine.txt")") + "," +
      fileItem(4, "rec", R"("file":"items.json")") + "," + fileItem(5, "up", R"("file":"../x")")));
  writeFile(set + "/a.txt", "a");
  writeFile(set + "/b.txt", "b");
  writeFile(tmp.path() + "/x", "outside");

  // Four items remain, and a.txt, no longer named, is deleted while b.txt stays.
  EXPECT_EQ(inbox.Drop(kA, 1), 4);
  EXPECT_FALSE(std::filesystem::exists(set + "/a.txt"));
  EXPECT_TRUE(std::filesystem::exists(set + "/b.txt"));
  // Item 1 is no longer in the record, so a second drop finds nothing.
  EXPECT_TRUE(inbox.Drop(kA, 1).error().Is(kNotFound));

  // Neither the record nor a file outside the set is taken for an item's copy.
  EXPECT_EQ(inbox.Drop(kA, 4), 3);
  // Dropping the item that names "../x" must not unlink the file outside the set.
  EXPECT_EQ(inbox.Drop(kA, 5), 2);
  EXPECT_TRUE(std::filesystem::exists(tmp.path() + "/x"));
  // A file named by path belongs to the user and survives its item's removal.
  EXPECT_EQ(inbox.Drop(kA, 3), 1);
  EXPECT_TRUE(std::filesystem::exists(tmp.path() + "/mine.txt"));

  // The others keep their numbers, the record its time, and no temporary file stays.
  auto sets = inbox.List();
  ASSERT_TRUE(sets);
  ASSERT_EQ(sets->size(), 1u);
  EXPECT_EQ(FormatTimestamp((*sets)[0].Received), "2024-03-01T10:00:00.000000001+01:00");
  ASSERT_EQ((*sets)[0].Items.size(), 1u);
  EXPECT_EQ((*sets)[0].Items[0].N, 2);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(set)) left.push_back(e.path().filename());
  std::ranges::sort(left);
  // Only the remaining copy and the record are left: a.txt was deleted and no ".new-" file stayed.
  EXPECT_EQ(left, (std::vector<std::string>{"b.txt", "items.json"}));

  // Dropping the last item removes the folder itself.
  EXPECT_EQ(inbox.Drop(kA, 2), 0);
  EXPECT_FALSE(std::filesystem::exists(set));
}

TEST_F(InboxTest, DropReportsARecordThatCannotBeWritten) {
  std::string set = writeSet(tmp.path(), kA, record(kA, "2024-03-01T10:00:00Z",
      fileItem(1, "a", R"("file":"a.txt")") + "," + fileItem(2, "b", R"("file":"b.txt")")));
  writeFile(set + "/a.txt", "a");
  base::Result<int64_t> left;
  {
    // A write past 16 bytes fails, for root too.
    rlimit saved{};
    // RLIMIT_FSIZE caps how large this process may make a file, so writing the record fails.
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 16;
    // SIGXFSZ would kill the process on the over-limit write; ignoring it makes the write fail
    // with an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    left = inbox.Drop(kA, 1);
    // The limit and the handler are restored right after Drop, so the checks below are not
    // affected by them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
  }
  ASSERT_FALSE(left);
  EXPECT_TRUE(left.error().Text().starts_with("share: the record: ")) << left.error().Text();
  // Nothing changed: the copy, the record, and no temporary file left behind.
  EXPECT_TRUE(std::filesystem::exists(set + "/a.txt"));
  EXPECT_EQ(inbox.List()->at(0).Items.size(), 2u);
  // Two entries, items.json and a.txt, so the temporary record was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(set), {}), 2);
}

TEST_F(InboxTest, DropSetRemovesEverything) {
  // The record is damaged, yet DropSet still removes the folder, since it checks only the ID and
  // the folder.
  std::string set = writeSet(tmp.path(), kA, "damaged");
  writeFile(set + "/copy", "x");
  EXPECT_FALSE(inbox.DropSet(kA));
  EXPECT_FALSE(std::filesystem::exists(set));
  // The second call finds no folder.
  EXPECT_TRUE(inbox.DropSet(kA).Is(kNotFound));
}

TEST(DefaultInboxDir, FollowsXDGDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  std::string keep = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(DefaultInboxDir(), "/data/nuvro-client/share-inbox");
  // A relative value is ignored in favour of HOME.
  setenv("XDG_DATA_HOME", "relative", 1);
  // HOME is set to its current value or a fallback, so the expected path is built from a known
  // value.
  setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/u", 1);
  EXPECT_EQ(DefaultInboxDir(), std::string(std::getenv("HOME")) + "/.local/share/nuvro-client/share-inbox");
  // XDG_DATA_HOME is put back to its earlier value, or unset if it had none.
  if (saved) setenv("XDG_DATA_HOME", keep.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace share
