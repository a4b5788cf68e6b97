#include "autostart/entry.h"

#include "base/strings.h"

namespace autostart {
namespace {

// A string value's escapes, applied after the quoting of an argument.
std::string escapeValue(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One quoted argument.
std::string execArgument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A lone % would start a field code.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return escapeValue(quoted);
}

}  // namespace

base::Result<std::string> entryPathFor(std::string_view xdgConfigHome, std::string_view home) {
  std::string dir;
  if (xdgConfigHome.starts_with('/')) {
    dir = xdgConfigHome;
  } else if (!home.empty()) {
    dir = std::string(home) + (home.ends_with('/') ? "" : "/") + ".config";
  } else {
    return base::Fail("no home directory to put an autostart entry in");
  }
  if (!dir.ends_with('/')) dir += '/';
  return dir + "autostart/" + std::string(kEntryName);
}

std::string execLine(std::string_view executable) {
  // GLib's launcher looks the program up before it turns "%%" back into "%", so it would
  // miss such a path; as a later argument it is found.
  std::string_view runner = executable.find('%') == std::string_view::npos ? "" : "/usr/bin/env ";
  return std::string(runner) + execArgument(executable) + " --autostart";
}

std::string entryText(std::string_view executable) {
  std::string text = "[Desktop Entry]\nType=Application\nName=Nuvro Client\n";
  text += "Exec=" + execLine(executable) + "\n";
  text += "Terminal=false\n";
  return text;
}

bool switchedOff(std::string_view text) {
  bool inEntry = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = base::TrimSpace(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inEntry || line.starts_with('#') || eq == std::string_view::npos) continue;
    std::string_view key = base::TrimSpace(line.substr(0, eq));
    std::string_view value = base::TrimSpace(line.substr(eq + 1));
    if ((key == "Hidden" && value == "true") ||
        (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      return true;
    }
  }
  return false;
}

}  // namespace autostart
