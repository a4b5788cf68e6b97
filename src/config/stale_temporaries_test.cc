/*
 * Fills a folder with look-alike names beside client.json and backdates some of them. It then
 * checks that RemoveStaleTemporariesOf deletes only old regular files named client.json.tmp- plus
 * twelve lower-case hex digits. A missing folder must cause neither an error nor a new folder.
 */
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/file.h"
#include "config/config.h"
#include "config/test_support.h"

namespace config {
namespace {

namespace fs = std::filesystem;

// How a case's entry is made: a regular file, a folder, or a symbolic link to a file outside the
// folder.
enum class Kind { kFile, kFolder, kLink };

TEST(StaleTemporaries, RemovesOnlyOldTemporariesOfTheFile) {
  struct Case {
    const char* name;
    Kind kind;
    bool old;
    bool removed;
  } cases[] = {
      {"client.json.tmp-0123456789ab", Kind::kFile, true, true},
      {"client.json.tmp-fedcba987654", Kind::kFile, true, true},
      {"client.json.tmp-abcdef012345", Kind::kFile, false, false},  // a save may be writing it
      {"client.json", Kind::kFile, true, false},
      {"client.json.tmp-0123456789AB", Kind::kFile, true, false},
      {"client.json.tmp-0123456789a", Kind::kFile, true, false},
      {"client.json.tmp-0123456789abc", Kind::kFile, true, false},
      {"client.json.tmp-0123456789ag", Kind::kFile, true, false},
      {"client.json.tmp-", Kind::kFile, true, false},
      {"client.json.bak", Kind::kFile, true, false},
      {"xclient.json.tmp-0123456789ab", Kind::kFile, true, false},
      {"install-id.tmp-0123456789ab", Kind::kFile, true, false},
      {"client.json.tmp-111111111111", Kind::kFolder, true, false},
      {"client.json.tmp-222222222222", Kind::kLink, true, false},
  };
  TempDir tmp;
  const std::string dir = tmp.path() + "/nuvro";
  const std::string outside = tmp.path() + "/outside";
  fs::create_directories(dir);
  ASSERT_FALSE(base::WriteFileAtomic(outside, "not ours", 0600));
  // Two hours back is far past the one-minute cutoff, so old entries are clearly stale, while new
  // ones keep the current time.
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const auto& c : cases) {
    std::string p = dir + "/" + c.name;
    switch (c.kind) {
      case Kind::kFile: ASSERT_FALSE(base::WriteFileAtomic(p, "{}", 0600)); break;
      case Kind::kFolder: fs::create_directory(p); break;
      case Kind::kLink: fs::create_symlink(outside, p); break;
    }
    if (c.old) fs::last_write_time(p, longAgo);
  }

  RemoveStaleTemporariesOf(dir + "/client.json");

  for (const auto& c : cases) {
    // symlink_status does not follow links, so a link counts as present on its own, whatever
    // happens to its target.
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir + "/" + c.name)), c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(outside)) << "a link is not followed";
}

TEST(StaleTemporaries, MissingFolderIsNoError) {
  TempDir tmp;
  // The folder does not exist; the call must return quietly and create nothing.
  RemoveStaleTemporariesOf(tmp.path() + "/none/client.json");
  EXPECT_FALSE(fs::exists(tmp.path() + "/none"));
}

}  // namespace
}  // namespace config
