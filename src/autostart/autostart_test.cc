/*
 * Exercises the autostart entry inside a fresh temporary folder for each test, with that folder
 * set as XDG_CONFIG_HOME. The umask is 022, so the modes the code asks for can be checked exactly.
 * The tests go through Supported, Enabled and Set only, and compare the written file with
 * entryText for the test binary itself, since Set names the running executable.
 */
#include "autostart/autostart.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "autostart/entry.h"
#include "base/file.h"

namespace autostart {
namespace {

// Returns only the permission bits, or 0 when stat fails, so a missing file fails any mode check.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A umask of 022 leaves the requested 0755 and 0644 unchanged.
    umask(022);
    char tmpl[] = "/tmp/nuvro-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The variable is overwritten in this process for each test, so every test writes under its
    // own temporary root.
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    entry_ = root_ + "/config/autostart/it.tesvan.nuvro.client.desktop";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_;
  std::string entry_;
};

TEST_F(AutostartTest, OnWritesTheEntryForThisProgramAndOffRemovesIt) {
  EXPECT_TRUE(Supported());
  EXPECT_FALSE(Enabled());
  ASSERT_FALSE(Set(true));
  EXPECT_TRUE(Enabled());
  auto text = base::ReadFile(entry_);
  ASSERT_TRUE(text);
  // The test binary is the running executable, resolved through every link in the same way
  // executablePath does it.
  EXPECT_EQ(*text, entryText(std::filesystem::canonical("/proc/self/exe").string()));
  EXPECT_EQ(modeOf(entry_), 0644u);
  EXPECT_EQ(modeOf(root_ + "/config/autostart"), 0755u);

  ASSERT_FALSE(Set(false));
  EXPECT_FALSE(Enabled());
  EXPECT_FALSE(std::filesystem::exists(entry_));
  EXPECT_FALSE(Set(false)) << "off twice is no error";
}

TEST_F(AutostartTest, AnEntrySwitchedOffByAnAdministratorIsOffUntilSetOn) {
  for (const char* key : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    ASSERT_FALSE(Set(true));
    // Appends the switch to the entry that was just written. The following Set(true) rewrites the
    // whole file without it.
    ASSERT_FALSE(base::WriteFileAtomic(entry_, *base::ReadFile(entry_) + key + "\n", 0644));
    EXPECT_FALSE(Enabled()) << key;
    ASSERT_FALSE(Set(true));
    EXPECT_TRUE(Enabled()) << key << " is gone once the entry is written again";
  }
}

TEST_F(AutostartTest, ARelativeConfigurationFolderMeansTheHomeFolder) {
  // A relative XDG_CONFIG_HOME is not used, so the entry goes under HOME/.config instead.
  setenv("XDG_CONFIG_HOME", "config", 1);
  setenv("HOME", root_.c_str(), 1);
  ASSERT_FALSE(Set(true));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/.config/autostart/it.tesvan.nuvro.client.desktop"));
}

TEST_F(AutostartTest, FailuresAreReturned) {
  // A folder is put where the entry belongs. Removing it reports the unlink error, and writing the
  // entry over it fails as well.
  ASSERT_FALSE(base::MakeDirs(entry_ + "/inside", 0755));
  EXPECT_EQ(Set(false).Text(), "remove " + entry_ + ": is a directory");
  EXPECT_TRUE(Set(true)) << "an entry cannot replace a folder";
  std::filesystem::remove_all(root_ + "/config");
  // A plain file stands where the configuration folder should be, so creating the folders fails at
  // the mkdir of that path.
  ASSERT_FALSE(base::WriteFileAtomic(root_ + "/config", "", 0644));
  EXPECT_EQ(Set(true).Text(), "mkdir " + root_ + "/config: not a directory");
}

// A user the password database does not know, without HOME or XDG_CONFIG_HOME, has no folder
// for the entry. The check runs in a child process that takes on such a user.
TEST_F(AutostartTest, WithoutAHomeFolder) {
  constexpr uid_t kUnknownUser = 54321;
  if (getuid() != 0 || getpwuid(kUnknownUser) != nullptr)
    GTEST_SKIP() << "needs root and a free uid";
  // EXPECT_EXIT runs the block in a child process, so the setuid call and the cleared environment
  // do not reach the other tests. Exit status 2 marks a failed setuid, and 1 marks a wrong result.
  EXPECT_EXIT(
      {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        if (setuid(kUnknownUser) != 0) _exit(2);
        const char* want = "no home directory to put an autostart entry in";
        bool ok =
            !Supported() && !Enabled() && Set(true).Text() == want && Set(false).Text() == want;
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace autostart
