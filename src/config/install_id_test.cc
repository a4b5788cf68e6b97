/*
 * Tests InstallIDIn in scratch folders. The identity must be a lower-case version-4 UUID that is
 * made once and then read back. A stored value counts only in exactly that form once trimmed. A
 * folder that cannot be made, or a write cut short, gives "" and leaves no file behind.
 */
#include "config/install_id.h"

#include <sys/stat.h>

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/file.h"
#include "config/test_support.h"

namespace config {
namespace {

const auto kV4 = ::testing::MatchesRegex(
    "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Gives the permission bits of path, or 0 when stat fails, so a missing file fails any mode check.
mode_t Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(InstallID, MadeOnceThenKept) {
  TempDir tmp;
  // Two missing folder levels below the scratch folder make InstallIDIn create the folders itself.
  std::string dir = tmp.path() + "/a/nuvro";
  std::string id = InstallIDIn(dir);
  EXPECT_THAT(id, kV4);
  EXPECT_EQ(*base::ReadFile(dir + "/install-id"), id + "\n");
  EXPECT_EQ(Mode(dir), 0700u);
  EXPECT_EQ(Mode(dir + "/install-id"), 0600u);
  EXPECT_EQ(InstallIDIn(dir), id);
}

TEST(InstallID, FreshIdentitiesAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    TempDir tmp;
    std::string id = InstallIDIn(tmp.path());
    EXPECT_THAT(id, kV4);
    seen.insert(id);
  }
  // All 32 values differ, so each identity is drawn fresh rather than being a fixed value.
  EXPECT_EQ(seen.size(), 32u);
}

TEST(InstallID, StoredIdentityCountsOnlyWhenSound) {
  const std::string sound = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
  struct Case {
    std::string stored;
    bool kept;
  } cases[] = {
      {sound + "\n", true},
      {"  " + sound + " \r\n\n", true},
      {"0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0\n", false},  // upper case
      {"0f1e2d3c-4b5a-1968-8776-a5b4c3d2e1f0\n", false},  // version 1
      {"0f1e2d3c-4b5a-4968-c776-a5b4c3d2e1f0\n", false},  // not the RFC variant
      {"0f1e2d3c4b5a49688776a5b4c3d2e1f0\n", false},
      {sound + "0\n", false},
      {sound + "\nmore\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored \"" + c.stored + "\"");
    TempDir tmp;
    std::string path = tmp.path() + "/install-id";
    ASSERT_FALSE(base::WriteFileAtomic(path, c.stored, 0644));
    std::string id = InstallIDIn(tmp.path());
    if (c.kept) {
      EXPECT_EQ(id, sound);
      EXPECT_EQ(*base::ReadFile(path), c.stored) << "a sound identity is not rewritten";
    } else {
      EXPECT_THAT(id, kV4);
      EXPECT_NE(id, sound);
      // A rejected stored value is replaced whole by the new identity and its newline.
      EXPECT_EQ(*base::ReadFile(path), id + "\n");
    }
  }
}

TEST(InstallID, FailuresGiveNoIdentity) {
  TempDir tmp;
  std::string blocker = tmp.path() + "/file";
  ASSERT_FALSE(base::WriteFileAtomic(blocker, "x", 0600));
  // A regular file stands where the folder must go, so the folder cannot be made and nothing is
  // written.
  EXPECT_EQ(InstallIDIn(blocker + "/nuvro"), "") << "the folder cannot be made";

  std::string id;
  {
    // The limit is 8 bytes, less than the 37-byte line (36 characters and a newline), so the write
    // fails partway.
    FileSizeLimit limit(8);
    id = InstallIDIn(tmp.path());
  }
  EXPECT_EQ(id, "") << "the write breaks off";
  EXPECT_FALSE(base::ReadFile(tmp.path() + "/install-id")) << "a broken identity file is removed";
}

}  // namespace
}  // namespace config
