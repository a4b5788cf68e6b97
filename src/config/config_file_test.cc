/*
 * Checks the exact bytes written, round trips, permissions and legacy upgrades. Also covers bad
 * values, error paths, atomic replacement and the process-wide path. Each test works in a fresh
 * temporary folder whose "nuvro" subfolder exists only once a save or the test creates it.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "base/file.h"
#include "config/config.h"
#include "config/install_id.h"
#include "config/test_support.h"

namespace config {
namespace {

class ConfigFileTest : public ::testing::Test {
 protected:
  std::string Read(const std::string& path) {
    // A failed read yields a marker that no expected text contains, so the comparison fails
    // visibly.
    return base::ReadFile(path).value_or("<unreadable>");
  }
  void Write(const std::string& path, std::string_view text) {
    ASSERT_FALSE(base::WriteFileAtomic(path, text, 0600));
  }
  size_t Entries(const std::string& dir) {
    // Counts every entry in the folder, so a temporary file left beside the record shows up.
    return std::distance(std::filesystem::directory_iterator(dir), {});
  }
  TempDir tmp_;
  std::string path_ = tmp_.path() + "/nuvro/client.json";
};

TEST_F(ConfigFileTest, MinimalRecordBytes) {
  ASSERT_FALSE(SaveTo(path_, Config{}));
  // Even an empty record carries ostrel and username.
  EXPECT_EQ(Read(path_), "{\n  \"ostrel\": \"\",\n  \"username\": \"\"\n}\n");
}

TEST_F(ConfigFileTest, FullRecordBytesAndRoundTrip) {
  Config full{
      .Ostrel = "https://gw.example.com:8443/suite",
      .Username = "ann<&>",
      .VpnServer = "vpn.example.com",
      .PbxServer = "pbx.example.com",
      .ServerCert = "pin-sha256:abc=",
      .OstrelCert = std::string(64, 'a'),
      .PbxCert = "public",
      .NotifyChatOff = true,
      .NotifyCalendarOff = true,
      .NotifyOstrelOff = true,
  };
  ASSERT_FALSE(SaveTo(path_, full));
  EXPECT_EQ(Read(path_),
            "{\n"
            "  \"ostrel\": \"https://gw.example.com:8443/suite\",\n"
            "  \"username\": \"ann\\u003c\\u0026\\u003e\",\n"
            "  \"vpnServer\": \"vpn.example.com\",\n"
            "  \"pbxServer\": \"pbx.example.com\",\n"
            "  \"serverCert\": \"pin-sha256:abc=\",\n"
            "  \"ostrelCert\": \"" + std::string(64, 'a') + "\",\n"
            "  \"pbxSvcCert\": \"public\",\n"
            "  \"notifyChatOff\": true,\n"
            "  \"notifyCalendarOff\": true,\n"
            "  \"notifyOstrelOff\": true\n"
            "}\n");
  Loaded back = LoadFrom(path_);
  EXPECT_FALSE(back.error) << back.error.Text();
  EXPECT_EQ(back.config, full);
}

TEST_F(ConfigFileTest, SaveMakesPrivateFolderAndFile) {
  ASSERT_FALSE(SaveTo(path_, Config{.Username = "ann"}));
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(base::DirName(path_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Entries(base::DirName(path_)), 1u) << "no temporary file is left behind";
}

TEST_F(ConfigFileTest, LegacyKeysVanishAtFirstSave) {
  std::filesystem::create_directories(base::DirName(path_));
  // Legacy record: "server", "phoneServer", "phoneCert" and "notifyOff", plus an unknown "extra"
  // array.
  Write(path_, R"({"server":"vpn.example.com","phoneServer":"gw.example.com",)"
               R"("phoneCert":"public","notifyOff":true,"username":"ann","extra":[1,2]})");
  Loaded loaded = LoadFrom(path_);
  ASSERT_FALSE(loaded.error) << loaded.error.Text();
  ASSERT_FALSE(SaveTo(path_, loaded.config));
  // server becomes vpnServer, phoneServer becomes ostrel and phoneCert becomes ostrelCert.
  // notifyOff turns off chat and calendar notifications but not Ostrel ones, and extra is ignored.
  EXPECT_EQ(Read(path_),
            "{\n"
            "  \"ostrel\": \"gw.example.com\",\n"
            "  \"username\": \"ann\",\n"
            "  \"vpnServer\": \"vpn.example.com\",\n"
            "  \"ostrelCert\": \"public\",\n"
            "  \"notifyChatOff\": true,\n"
            "  \"notifyCalendarOff\": true\n"
            "}\n");
}

TEST_F(ConfigFileTest, ValuesGoReadsKeepTheOtherSettings) {
  // A lone surrogate, a byte that is not UTF-8 and deep nesting in a member nobody reads:
  // each once emptied the whole record, and the next save lost the switch.
  std::string deep = std::string(40, '[') + std::string(40, ']');
  std::filesystem::create_directories(base::DirName(path_));
  Write(path_, "{\"ostrel\":\"gw.example.com\",\"username\":\"ann\\ud800\",\"pbxServer\":\"pbx\xff\","
               "\"notifyChatOff\":true,\"extra\":" + deep + "}");
  Loaded loaded = LoadFrom(path_);
  ASSERT_FALSE(loaded.error) << loaded.error.Text();
  ASSERT_FALSE(SaveTo(path_, loaded.config));
  // Both bad strings come back with the same three-byte sequence in place of the bad part. The
  // deeply nested extra member is skipped without spoiling the record.
  EXPECT_EQ(Read(path_),
            "{\n"
            "  \"ostrel\": \"gw.example.com\",\n"
            "  \"username\": \"ann\xef\xbf\xbd\",\n"
            "  \"pbxServer\": \"pbx\xef\xbf\xbd\",\n"
            "  \"notifyChatOff\": true\n"
            "}\n");
}

TEST_F(ConfigFileTest, MissingFileIsAnEmptyConfig) {
  Loaded loaded = LoadFrom(path_);
  EXPECT_FALSE(loaded.error) << loaded.error.Text();
  EXPECT_EQ(loaded.config, Config{});
  EXPECT_FALSE(std::filesystem::exists(base::DirName(path_))) << "loading never writes";
}

TEST_F(ConfigFileTest, ReadErrorIsReturned) {
  // A folder at the file's path makes the read fail with an error other than not-exist.
  std::filesystem::create_directories(path_);  // a folder where the file should be
  Loaded loaded = LoadFrom(path_);
  EXPECT_EQ(loaded.error.Text(), "read " + path_ + ": is a directory");
  EXPECT_EQ(loaded.config, Config{});
}

TEST_F(ConfigFileTest, DecodeErrorReturnsUnmigratedRecord) {
  struct Case {
    std::string text;
    Config partial;
  } cases[] = {
      {"", {}},
      {"{\"username\":\"ann\"", {}},
      {"[]", {}},
      // A member of the wrong type spoils only itself; nothing is migrated.
      {R"({"username":"ann","ostrel":5,"server":"vpn.example.com","notifyOff":true,)"
       R"("vpnServer":"vpn.other.com"})",
       {.Username = "ann", .VpnServer = "vpn.other.com"}},
      {R"({"ostrel":"https://gw.example.com:8000","notifyChatOff":"yes"})",
       {.Ostrel = "https://gw.example.com:8000"}},
  };
  std::filesystem::create_directories(base::DirName(path_));
  // Empty, cut-off and non-object texts decode nothing. A member of the wrong type drops only
  // itself, and the members after it still decode.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write(path_, c.text);
    Loaded loaded = LoadFrom(path_);
    EXPECT_TRUE(loaded.error);
    // The legacy server and notifyOff values are absent because migrate does not run after an
    // error.
    EXPECT_EQ(loaded.config, c.partial);
  }
}

TEST_F(ConfigFileTest, SaveFailsWhenFolderCannotBeMade) {
  // A plain file where the folder should be makes MakeDirs fail before any write.
  Write(tmp_.path() + "/nuvro", "a file in the way");
  base::Error err = SaveTo(path_, Config{});
  EXPECT_EQ(err.Text(), "mkdir " + tmp_.path() + "/nuvro: not a directory");
}

TEST_F(ConfigFileTest, InterruptedSaveKeepsOldFile) {
  Config old{.Ostrel = "gw.example.com", .Username = "ann"};
  ASSERT_FALSE(SaveTo(path_, old));
  std::string before = Read(path_);
  base::Error err;
  {
    // The new record is longer than the limit, so its write breaks off part way.
    FileSizeLimit limit(before.size());
    Config longer = old;
    // Adding "public" makes the record longer than the old file, so it exceeds a limit set to the
    // old size.
    longer.OstrelCert = "public";
    err = SaveTo(path_, longer);
  }
  EXPECT_EQ(err.Text(), "write " + path_ + ": file too large");
  // Only the temporary was written, so the old bytes stand and no stray file remains.
  EXPECT_EQ(Read(path_), before);
  EXPECT_EQ(Entries(base::DirName(path_)), 1u) << "the partial temporary file is removed";
}

// The only test that touches the process's own path, which the first use fixes.
TEST_F(ConfigFileTest, ProcessPathIsFixedAtFirstUse) {
  const char* outer = getenv("XDG_CONFIG_HOME");
  std::optional<std::string> saved;
  // Keeps the outer value so the environment can be restored at the end.
  if (outer != nullptr) saved = outer;
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", tmp_.path().c_str(), 1), 0);
  // The first call fixes the path at XDG_CONFIG_HOME plus "/nuvro/client.json", which is path_.
  EXPECT_EQ(FilePath(), path_);
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", "/elsewhere", 1), 0);
  // Changing the variable afterwards leaves the path as it was.
  EXPECT_EQ(FilePath(), path_);

  ASSERT_FALSE(Save(Config{.Username = "ann"}));
  EXPECT_EQ(Load().config.Username, "ann");
  // InstallID writes its value to install-id beside client.json, followed by a newline.
  std::string id = InstallID();
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(Read(tmp_.path() + "/nuvro/install-id"), id + "\n");

  if (saved) {
    setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace config
