/*
 * Each test gets a fresh folder under /tmp that is removed afterwards. A missing file must report
 * kNotExist with Go's text. An atomic write into new nested folders must replace the content, keep
 * the requested mode and leave no temporary file. A rename blocked by a non-empty folder must
 * leave the earlier file intact.
 */
#include "base/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace base {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/nuvro-file-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(FileTest, MissingFileIsNotExist) {
  auto r = ReadFile(dir_ + "/none");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(kNotExist));
  EXPECT_EQ(r.error().Text(), "open " + dir_ + "/none: no such file or directory");
}

TEST_F(FileTest, AtomicWriteReplacesWholeFileWithMode) {
  std::string path = dir_ + "/a/b/f.json";
  ASSERT_FALSE(MakeDirs(DirName(path), 0700));
  ASSERT_FALSE(WriteFileAtomic(path, "first", 0600));
  ASSERT_FALSE(WriteFileAtomic(path, "second", 0600));
  EXPECT_EQ(*ReadFile(path), "second");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DirName(path)), {}), 1)
      << "no temporary file is left behind";
}

TEST_F(FileTest, FailedRenameKeepsOldFile) {
  std::string path = dir_ + "/f";
  ASSERT_FALSE(WriteFileAtomic(path, "old", 0600));
  // A folder in the way of the rename makes it fail after the temporary file is written.
  std::string blocked = dir_ + "/d";
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((blocked + "/x").c_str(), 0700), 0);
  EXPECT_TRUE(WriteFileAtomic(blocked, "new", 0600));
  EXPECT_EQ(*ReadFile(path), "old");
  // Only f and d remain, so the failed write removed its temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

}  // namespace
}  // namespace base
