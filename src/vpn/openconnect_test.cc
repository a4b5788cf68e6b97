/*
 * Checks which openconnect candidates findOpenconnectIn accepts. Each case writes a small shell
 * script, and sometimes folders or links, into a fresh folder from RootOnlyDir. The cases cover
 * ownership, group or other write bits on the file and on every folder above it, links, the
 * --version exit status, the answer kept for an unchanged file, and the deadline for a program
 * that hangs. A rejected candidate must give exactly the error text that tells the user how to
 * install openconnect. The chown and lchown calls to another owner need root rights.
 */
#include "vpn/openconnect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "vpn/test_support.h"

namespace vpn {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Exits 0 for any arguments, so the --version check passes.
constexpr const char* kWorks = "#!/bin/sh\nexit 0\n";
constexpr uid_t kNobody = 65534;

TEST(FindOpenconnect, OnlyRootsOwnWorkingPrograms) {
  struct Case {
    const char* name;
    // Prepares the folder and returns the candidate's path.
    std::function<std::string(const TempDir&)> prepare;
    bool usable;
  } cases[] = {
      {"root's program",
       [](const TempDir& d) {
         WriteFile(d / "oc", kWorks, 0755);
         return d / "oc";
       },
       true},
      {"missing", [](const TempDir& d) { return d / "oc"; }, false},
      {"fails --version",
       [](const TempDir& d) {
         WriteFile(d / "oc", "#!/bin/sh\nexit 1\n", 0755);
         return d / "oc";
       },
       false},
      {"owned by nobody",
       [](const TempDir& d) {
         WriteFile(d / "oc", kWorks, 0755);
         EXPECT_EQ(chown((d / "oc").c_str(), kNobody, 0), 0);
         return d / "oc";
       },
       false},
      {"group-writable",
       [](const TempDir& d) {
         // 0775 sets the group write bit, which the check on mode & 022 rejects.
         WriteFile(d / "oc", kWorks, 0775);
         return d / "oc";
       },
       false},
      {"in a folder others may write",
       [](const TempDir& d) {
         EXPECT_EQ(mkdir((d / "bin").c_str(), 0755), 0);
         // Mode 0757 lets others write the folder, so anyone could replace the program inside it
         // even though the file itself is root's.
         EXPECT_EQ(chmod((d / "bin").c_str(), 0757), 0);
         WriteFile(d / "bin/oc", kWorks, 0755);
         return d / "bin/oc";
       },
       false},
      {"in a folder owned by nobody",
       [](const TempDir& d) {
         EXPECT_EQ(mkdir((d / "bin").c_str(), 0755), 0);
         EXPECT_EQ(chown((d / "bin").c_str(), kNobody, 0), 0);
         WriteFile(d / "bin/oc", kWorks, 0755);
         return d / "bin/oc";
       },
       false},
      {"a folder",
       [](const TempDir& d) {
         // A directory resolves and is root's, but it is not a regular file.
         EXPECT_EQ(mkdir((d / "oc").c_str(), 0755), 0);
         return d / "oc";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so files, folders and links from one case cannot make another pass.
    TempDir dir(testing::RootOnlyDir());
    std::string candidate = c.prepare(dir);
    auto found = findOpenconnectIn({candidate});
    if (c.usable) {
      EXPECT_EQ(found.value_or(""), candidate);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().Text(),
                "openconnect not found — reinstall Nuvro Client, or install it with apt (sudo apt "
                "install openconnect)");
    }
  }
}

TEST(FindOpenconnect, TakesTheFirstUsableCandidateAndResolvesLinks) {
  TempDir dir(testing::RootOnlyDir());
  WriteFile(dir / "broken", "#!/bin/sh\nexit 1\n", 0755);
  WriteFile(dir / "real", kWorks, 0755);
  WriteFile(dir / "second", kWorks, 0755);
  // The link is given to another owner, yet only the file it resolves to and that file's folders
  // are checked.
  ASSERT_EQ(symlink("real", (dir / "link").c_str()), 0);
  ASSERT_EQ(lchown((dir / "link").c_str(), kNobody, kNobody), 0);
  // missing fails realpath and is skipped, broken fails --version, and link succeeds and is
  // returned resolved as real, so second is never tried.
  EXPECT_EQ(findOpenconnectIn({dir / "missing", dir / "broken", dir / "link", dir / "second"})
                .value_or(""),
            dir / "real");

  // A link is only as good as the folder of what it points to.
  TempDir open;  // under /tmp, which everyone may write
  WriteFile(open / "real", kWorks, 0755);
  ASSERT_EQ(symlink((open / "real").c_str(), (dir / "to-tmp").c_str()), 0);
  // The target is root's and 0755, but the folders above it are not writable by root alone, so the
  // chain check rejects it.
  EXPECT_FALSE(findOpenconnectIn({dir / "to-tmp"}));
}

TEST(FindOpenconnect, AsksAnUnchangedProgramOnce) {
  TempDir dir(testing::RootOnlyDir());
  // Each run appends one line to asked, so the number of lines counts how often --version was
  // really run.
  const std::string counting = "#!/bin/sh\necho >> " + dir / "asked" + "\nexit 0\n";
  WriteFile(dir / "oc", counting, 0755);
  ASSERT_TRUE(findOpenconnectIn({dir / "oc"}));
  ASSERT_TRUE(findOpenconnectIn({dir / "oc"}));
  EXPECT_EQ(testing::ReadFileOrEmpty(dir / "asked"), "\n");

  // Writing the file again with the same bytes still changes its modification and change times, so
  // the cached answer no longer matches and the program is run once more.
  WriteFile(dir / "oc", counting, 0755);  // the same bytes, written anew
  ASSERT_TRUE(findOpenconnectIn({dir / "oc"}));
  EXPECT_EQ(testing::ReadFileOrEmpty(dir / "asked"), "\n\n");

  WriteFile(dir / "oc", "#!/bin/sh\nexit 1\n", 0755);
  // A different size and content also change the identity, and this time the program fails.
  EXPECT_FALSE(findOpenconnectIn({dir / "oc"})) << "a program that changed is asked again";
}

TEST(FindOpenconnect, SkipsAProgramThatHangs) {
  TempDir dir(testing::RootOnlyDir());
  // sleep 30 outlasts the 5-second deadline, so runs() gives up after about five seconds and
  // returns false.
  WriteFile(dir / "hangs", "#!/bin/sh\nexec sleep 30\n", 0755);
  EXPECT_FALSE(runs(dir / "hangs"));
}

}  // namespace
}  // namespace vpn
