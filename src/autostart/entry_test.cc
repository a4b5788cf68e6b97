/*
 * Tests the autostart entry rules with fixed inputs: the path built from the configuration folder
 * and home, the exact entry text, the quoting of Exec values and the detection of entries that are
 * switched off. The last test runs an entry through GIO's desktop launcher. It writes a recording
 * shell script into folders with awkward names, writes an entry for that script, launches it,
 * waits for it and compares what the script recorded with the path it was given.
 */
#include "autostart/entry.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "base/file.h"

namespace autostart {
namespace {

// An absolute xdg folder wins, and a trailing slash on it adds no second slash. A relative xdg
// folder is ignored in favour of home's .config, and a trailing slash on home is not doubled
// either.
TEST(EntryPath, FollowsTheConfigurationFolder) {
  struct Case {
    std::string_view xdg, home, want;
  } cases[] = {
      {"/xdg", "/home/mrossi", "/xdg/autostart/it.tesvan.nuvro.client.desktop"},
      {"/xdg/", "", "/xdg/autostart/it.tesvan.nuvro.client.desktop"},
      {"", "/home/mrossi", "/home/mrossi/.config/autostart/it.tesvan.nuvro.client.desktop"},
      {"relative/xdg", "/root/", "/root/.config/autostart/it.tesvan.nuvro.client.desktop"},
  };
  for (const auto& c : cases) {
    auto path = entryPathFor(c.xdg, c.home);
    ASSERT_TRUE(path) << c.xdg;
    EXPECT_EQ(*path, c.want) << c.xdg;
  }
  // With no home, neither an empty nor a relative xdg folder gives a place, so the call fails with
  // this fixed text.
  for (std::string_view xdg : {"", "relative"}) {
    auto path = entryPathFor(xdg, "");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().Text(), "no home directory to put an autostart entry in");
  }
}

TEST(EntryText, QuotesTheExecutable) {
  EXPECT_EQ(entryText("/opt/nuvro/nuvro-client"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Nuvro Client\n"
            "Exec=\"/opt/nuvro/nuvro-client\" --autostart\n"
            "Terminal=false\n");
  // Spaces and single quotes need only the surrounding quotes. A double quote, dollar or backquote
  // gets a backslash, which the entry's string escaping doubles, and a backslash becomes four.
  // Newline and tab appear as escapes, and a path with a percent sign is expected to go through
  // /usr/bin/env with each % doubled.
  struct Case {
    std::string_view path, exec;
  } cases[] = {
      {"/a b/c", R"("/a b/c" --autostart)"},
      {R"(/a"b)", R"("/a\\"b" --autostart)"},
      {"/a'b", R"("/a'b" --autostart)"},
      {"/a$HOME", R"("/a\\$HOME" --autostart)"},
      {"/a`id`", R"("/a\\`id\\`" --autostart)"},
      {R"(/a\b)", R"("/a\\\\b" --autostart)"},
      {"/a\nb\tc", R"("/a\nb\tc" --autostart)"},
      {"/100%u", R"(/usr/bin/env "/100%%u" --autostart)"},
  };
  for (const auto& c : cases) EXPECT_EQ(execLine(c.path), c.exec) << c.path;
}

// Spaces around '=' still count, a commented line does not, and a key inside another group, such
// as a desktop action, does not switch the entry off.
TEST(EntryText, SwitchedOffByAnAdministrator) {
  struct Case {
    std::string_view text;
    bool off;
  } cases[] = {
      {"[Desktop Entry]\nExec=x\n", false},
      {"[Desktop Entry]\nHidden=true\n", true},
      {"[Desktop Entry]\nHidden = true\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", true},
      {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", false},
      {"[Desktop Entry]\n# Hidden=true\n", false},
      {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(switchedOff(c.text), c.off) << c.text;
}

// The desktop's own launcher runs the entry, so the rules are checked by the program that
// applies them: the recorded argv[0] must be the path, with "--autostart" after it.
void launchEntryOf(const std::string& root, const std::string& dir) {
  // The program's name has a space in it, and the script writes $0 and then each argument on its
  // own line into the file named by the environment variable set below.
  const std::string program = dir + "/nuvro client";
  const std::string ran = root + "/ran";
  // An ASSERT failing here ends only this helper, so the caller's loop still tries the next
  // folder.
  ASSERT_FALSE(base::MakeDirs(dir, 0755));
  ASSERT_FALSE(base::WriteFileAtomic(
      program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$NUVRO_RAN\"\n", 0755));
  const std::string entry = root + "/entry.desktop";
  ASSERT_FALSE(base::WriteFileAtomic(entry, entryText(program), 0644));
  // This is set before the launch so that the child inherits it.
  setenv("NUVRO_RAN", ran.c_str(), 1);

  // A null result means the launcher could not parse the entry text.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(info, nullptr) << "the launcher refuses the entry";
  GPid pid = 0;
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the waitpid below to reap, and the callback
  // stores the child's pid in pid. No URIs are passed, so the entry's Exec line runs as written.
  gboolean launched = g_desktop_app_info_launch_uris_as_manager(
      info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
      [](GDesktopAppInfo*, GPid child, gpointer out) { *static_cast<GPid*>(out) = child; }, &pid,
      &error);
  g_object_unref(info);
  ASSERT_TRUE(launched) << (error != nullptr ? error->message : "");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  // Any quoting fault shows up here: the first line must be the exact path and the only argument
  // must be "--autostart".
  EXPECT_EQ(base::ReadFile(ran).value_or(""), program + "\n--autostart\n");
}

TEST(EntryText, TheDesktopLauncherRunsThatVeryPath) {
  char tmpl[] = "/tmp/nuvro-autostart-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  // The launcher announces launches on the session bus; an address with no bus behind it
  // keeps it from starting one.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").c_str(), 1);
  // The first folder name holds quotes, shell metacharacters and a backslash. The second holds
  // percent signs and the %u and %f field codes, which the launcher would expand if they were left
  // unescaped.
  for (const char* dir : {R"(/a b "c" 'd' $HOME `id` back\slash ;&|<>*?#()~)", "/100%u %% %f"}) {
    SCOPED_TRACE(dir);
    launchEntryOf(root, root + dir);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace autostart
