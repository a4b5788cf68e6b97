/*
 * Tests the allowlist from four sides: how file text is parsed, how server names are compared in
 * canonical form, how ownership and links are judged, and how an unprivileged user's read behaves.
 * The ownership cases each build a fresh folder and file, then ask for two servers, a listed one
 * and an unlisted one. A bad tree must give the same refusal for both, which shows that the
 * ownership check decides before the list's contents do. The last test runs the check as nobody
 * and marks each error that wraps kPermissionDenied with "permission|".
 */
#include "vpn/allowlist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vpn/test_support.h"

namespace vpn {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The uid given to chown and lchown to make a file, folder or link belong to someone other than
// root; those calls only succeed when the test runs as root.
constexpr uid_t kNobody = 65534;

TEST(ParseServerList, EntriesCommentsAndSeparators) {
  // The text mixes CRLF and LF line ends, uses commas, semicolons, spaces and tabs as separators,
  // puts a comment after an entry and repeats one entry. The result keeps entries in file order,
  // keeps duplicates, and keeps each entry exactly as written rather than in canonical form.
  auto list = ParseServerList(
      "# the company's concentrators\r\n"
      "vpn.example.org, vpn2.example.org;[2001:db8::1]:443\r\n"
      "\n"
      "  10.0.0.1:8443\t# backup\n"
      "vpn.example.org");
  ASSERT_TRUE(list) << list.error().Text();
  EXPECT_EQ(*list, (std::vector<std::string>{"vpn.example.org", "vpn2.example.org",
                                             "[2001:db8::1]:443", "10.0.0.1:8443",
                                             "vpn.example.org"}));

  // A file of only comments and blank lines parses to an empty list, and checkAllowedIn treats an
  // empty list as allowing no server at all.
  auto empty = ParseServerList("# nothing allowed yet\n\n   \n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // One invalid entry fails the whole parse, even though the line before it is valid. The error
  // quotes the offending entry, with its quote escaped and its control byte written as \x01.
  auto bad = ParseServerList("vpn.example.org\nvpn_bad\"\x01.example.org x\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(),
            "\"vpn_bad\\\"\\x01.example.org\": the server is not a valid host name");
}

// Each case compares one list entry against one requested server through canonicalServer. A port
// written as "0443" is read as 443, the default, so it matches a server given without a port. IPv6
// text is only lower-cased, never normalised, so "[2001:db8:0::1]" does not match "[2001:db8::1]".
TEST(ServerAllowed, ComparesCanonicalForms) {
  struct Case {
    const char* entry;
    const char* server;
    bool allowed;
  } cases[] = {
      {"vpn.example.org", "VPN.EXAMPLE.ORG:443", true},
      {"vpn.example.org", "vpn.example.org.", true},
      {"VPN.Example.org.", "vpn.example.org:443", true},
      {"vpn.example.org", "vpn.example.org:8443", false},
      {"vpn.example.org:8443", "vpn.example.org:8443", true},
      {"vpn.example.org:8443", "vpn.example.org", false},
      {"vpn.example.org:0443", "vpn.example.org", true},
      {"[2001:db8::1]:443", "[2001:DB8::1]", true},
      {"[2001:db8::1]:443", "[2001:db8:0::1]", false},
      {"[2001:db8::1]", "[2001:db8::1]:8443", false},
      {"10.0.0.1", "10.0.0.1:443", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServerAllowed(c.server, {c.entry}), c.allowed) << c.entry << " / " << c.server;
  }
  EXPECT_EQ(canonicalServer("VPN.Example.org."), "vpn.example.org:443");
  EXPECT_EQ(canonicalServer("[2001:DB8::1]"), "[2001:db8::1]:443");
  // Port 0 counts as unusable, so the default 443 takes its place.
  EXPECT_EQ(canonicalServer("host:0"), "host:443");
}

constexpr const char* kList = "vpn.example.org\n";

// The exact refusal text for a list that fails the ownership check; it names the path that was
// asked for.
std::string mustBeRoots(const std::string& path) {
  return "serverNotAllowed: " + path + " must be a file owned by root and writable by root alone";
}

// Each case prepares the folder and the file; the check runs as root against "path".
TEST(CheckAllowedIn, OwnershipAndLinks) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    // When true, both the listed server and an unlisted one must receive mustBeRoots(path).
    bool badOwnership;
  } cases[] = {
      {"root's file", [](const TempDir& d) { WriteFile(d / "list", kList, 0644); }, false},
      {"group-writable file", [](const TempDir& d) { WriteFile(d / "list", kList, 0664); }, true},
      {"other-writable file", [](const TempDir& d) { WriteFile(d / "list", kList, 0646); }, true},
      {"file owned by nobody",
       [](const TempDir& d) {
         WriteFile(d / "list", kList, 0644);
         ASSERT_EQ(chown((d / "list").c_str(), kNobody, 0), 0);
       },
       true},
      {"folder writable by others",
       [](const TempDir& d) {
         WriteFile(d / "list", kList, 0644);
         ASSERT_EQ(chmod(d.path().c_str(), 0757), 0);
       },
       true},
      {"folder owned by nobody",
       [](const TempDir& d) {
         WriteFile(d / "list", kList, 0644);
         ASSERT_EQ(chown(d.path().c_str(), kNobody, 0), 0);
       },
       true},
      {"a folder, not a file", [](const TempDir& d) { ASSERT_EQ(mkdir((d / "list").c_str(), 0755), 0); },
       true},
      {"link owned by nobody to root's file",
       [](const TempDir& d) {
         // This case is accepted: the owner of the link itself does not matter, only the file it
         // points to and the folder holding that file.
         WriteFile(d / "real", kList, 0644);
         ASSERT_EQ(symlink("real", (d / "list").c_str()), 0);
         ASSERT_EQ(lchown((d / "list").c_str(), kNobody, kNobody), 0);
       },
       false},
      {"link to a file in a folder others may write",
       [](const TempDir& d) {
         ASSERT_EQ(mkdir((d / "open").c_str(), 0777), 0);
         // The chmod after mkdir is needed because the umask may clear bits from the mode that
         // mkdir was given.
         ASSERT_EQ(chmod((d / "open").c_str(), 0777), 0);
         WriteFile(d / "open/real", kList, 0644);
         ASSERT_EQ(symlink("open/real", (d / "list").c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new folder, so the trees prepared by earlier cases do not carry over.
    TempDir dir;
    c.prepare(dir);
    const std::string path = dir / "list";
    base::Error err = checkAllowedIn(path, "vpn.example.org");
    if (c.badOwnership) {
      EXPECT_EQ(err.Text(), mustBeRoots(path));
      EXPECT_EQ(checkAllowedIn(path, "other.example.org").Text(), mustBeRoots(path));
    } else {
      EXPECT_FALSE(err) << err.Text();
      EXPECT_EQ(checkAllowedIn(path, "other.example.org").Text(),
                "serverNotAllowed: other.example.org is not among the VPN servers this "
                "computer's administrator allows");
    }
  }
}

TEST(CheckAllowedIn, AbsentEmptyAndInvalidLists) {
  TempDir dir;
  const std::string path = dir / "list";
  // With no file at the path there is no limit, and any server is allowed.
  EXPECT_FALSE(checkAllowedIn(path, "anything.example.org")) << "no file, no limit";

  WriteFile(path, "# only comments\n\n", 0644);
  EXPECT_EQ(checkAllowedIn(path, "vpn.example.org").Text(),
            "serverNotAllowed: vpn.example.org is not among the VPN servers this computer's "
            "administrator allows");

  // The valid first entry does not help: an invalid entry refuses even a listed server, and the
  // refusal names the file.
  WriteFile(path, "vpn.example.org\n-bad.example.org\n", 0644);
  EXPECT_EQ(checkAllowedIn(path, "vpn.example.org").Text(),
            "serverNotAllowed: " + path +
                " is not valid: \"-bad.example.org\": the server is not a valid host name");
}

TEST(CheckAllowedIn, AsAnOrdinaryUser) {
  TempDir dir;
  // The folder is made reachable by nobody, so that only the file's own mode decides the first two
  // checks.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir / "list";
  auto check = [&] {
    return testing::RunAsNobody([&] {
      base::Error err = checkAllowedIn(path, "vpn.example.org");
      return std::string(err.Is(kPermissionDenied) ? "permission|" : "|") + err.Text();
    });
  };

  WriteFile(path, kList, 0644);
  EXPECT_EQ(check(), "|");

  // With mode 0600 nobody cannot open the file. The resulting error wraps kPermissionDenied, which
  // Manager::Connect tolerates.
  WriteFile(path, kList, 0600);
  EXPECT_EQ(check(), "permission|serverNotAllowed: " + path + " cannot be read: open " + path +
                         ": permission denied");

  // Closing the folder makes the failure happen earlier, when the path is resolved, and it still
  // carries the permission mark.
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  EXPECT_EQ(check(), "permission|serverNotAllowed: " + path + " cannot be resolved: lstat " + path +
                         ": permission denied");

  // A list nobody may read but which is not root's alone is refused for its ownership.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // Mode 0620 lets the group write the file. The refusal here has no permission mark, so
  // Manager::Connect would not let it pass.
  WriteFile(path, kList, 0620);
  EXPECT_EQ(check(), "|" + mustBeRoots(path));
}

}  // namespace
}  // namespace vpn
