#include "vpn/askpass.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "vpn/test_support.h"

namespace vpn {
namespace {

using testing::ReadFileOrEmpty;
using testing::TempDir;
using testing::WriteFile;

// The stat result is not checked: on failure the zeroed struct gives mode 0, which makes the
// comparison fail. The mask keeps the permission bits plus setuid, setgid and sticky, and drops
// the file type.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// An unchanged inode number shows that the file was kept rather than replaced.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

class Askpass : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* v = std::getenv(name);
      // nullopt records that the variable was unset, so TearDown unsets it again instead of
      // setting it to an empty value.
      saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  TempDir dir_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Askpass, WritesTheScriptUnderXdgDataHome) {
  setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  auto path = askpassPath();
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(*path, dir_ / "data/nuvro-client/askpass.sh");
  EXPECT_EQ(ReadFileOrEmpty(*path), askpassScript());
  EXPECT_EQ(modeOf(*path), 0700);
  // The folder is created with mode 0700 as well, not only the script.
  EXPECT_EQ(modeOf(dir_ / "data/nuvro-client"), 0700);
}

TEST_F(Askpass, DefaultsToTheHomeFolder) {
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", dir_.path().c_str(), 1);
  EXPECT_EQ(askpassPath().value_or(""), dir_ / ".local/share/nuvro-client/askpass.sh");
  // A relative XDG_DATA_HOME is ignored, giving the same path under HOME.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(askpassPath().value_or(""), dir_ / ".local/share/nuvro-client/askpass.sh");
}

TEST_F(Askpass, RewritesOtherContentAndKeepsTheExpectedFile) {
  setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  ASSERT_TRUE(askpassPath());
  const std::string path = dir_ / "nuvro-client/askpass.sh";

  // Widening the mode shows that a later call narrows it back to 0700 even though the content
  // already matches.
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  ino_t before = inodeOf(path);
  ASSERT_TRUE(askpassPath());
  EXPECT_EQ(inodeOf(path), before) << "a script with the expected content keeps its file";
  EXPECT_EQ(modeOf(path), 0700);

  // Different content is replaced with the expected script at mode 0700.
  WriteFile(path, "#!/bin/sh\necho hunter2\n", 0755);
  ASSERT_TRUE(askpassPath());
  EXPECT_EQ(ReadFileOrEmpty(path), askpassScript());
  EXPECT_EQ(modeOf(path), 0700);
}

TEST(AskpassScript, AsksForTheComputersPasswordInADialog) {
  const std::string& s = askpassScript();
  EXPECT_TRUE(s.starts_with("#!/bin/sh\n"));
  EXPECT_NE(s.find("Nuvro Client needs your computer's password to open the VPN network "
                   "interface."),
            std::string::npos);
  // The script never reads its first argument, which is where sudo passes its prompt.
  EXPECT_EQ(s.find("$1"), std::string::npos) << "sudo's prompt must not reach a command line";
}

TEST(AskpassScript, PrintsWhatTheDialogReturns) {
  // A stand-in zenity on the search path answers for the user.
  TempDir bin;
  WriteFile(bin / "zenity", "#!/bin/sh\necho \"typed:$4\"\n", 0755);
  WriteFile(bin / "askpass.sh", askpassScript(), 0700);
  std::string cmd = "PATH=" + bin.path() + ":/usr/bin:/bin " + (bin / "askpass.sh") + " 'prompt'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(std::string(buf, n),
            "typed:--text=Nuvro Client needs your computer's password to open the VPN network "
            "interface.\n");
}

}  // namespace
}  // namespace vpn
