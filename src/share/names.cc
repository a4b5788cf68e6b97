/*
 * Checks set identifiers and turns a name from outside into a plain file name. SafeName decodes it
 * into code points with decodeRepaired and keeps what follows the last / or \. It then replaces
 * refused characters with '_', trims, and cuts long names with shorten. Finally it encodes the
 * result back to UTF-8, giving "file" for an empty result and prefixing '_' to device names.
 */
#include "share/names.h"

#include <cstdint>
#include <vector>

#include "base/strings.h"
#include "base/utf8.h"

namespace share {
namespace {

constexpr size_t kMaxNameChars = 200;
constexpr size_t kMaxExtensionChars = 16;

// name as characters, each run of bytes that is not UTF-8 one U+FFFD.
std::vector<uint32_t> decodeRepaired(std::string_view name) {
  std::vector<uint32_t> out;
  bool inBadRun = false;
  for (size_t i = 0; i < name.size();) {
    if (auto r = base::DecodeRune(name, i)) {
      out.push_back(r->value);
      i += r->size;
      inBadRun = false;
      continue;
    }
    // Only the first bad byte of a run adds U+FFFD, so "\xff\xfe" gives one; a valid character
    // ends the run.
    if (!inBadRun) out.push_back(0xFFFD);
    inBadRun = true;
    ++i;
  }
  return out;
}

bool refused(uint32_t c) {
  // The c < 0x80 test comes before the char cast so that a code point such as U+013C, whose low
  // byte is '<', is not refused.
  return c < 0x20 || c == 0x7F || (c < 0x80 && std::string_view("<>:\"|?*").find(char(c)) !=
                                                   std::string_view::npos);
}

using Chars = std::vector<uint32_t>;

void trimRight(Chars& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
}

// Cut to the limit, keeping an extension that is short enough.
Chars shorten(const Chars& s) {
  Chars ext;
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == '.') {
      // Called only for names over 200 characters, so the prefix kept is at least 184 long. With
      // 296 a's plus ".pdf", the extension is kept and 196 a's precede it. A last dot more than 16
      // characters from the end keeps nothing apart.
      if (s.size() - i <= kMaxExtensionChars) ext.assign(s.begin() + static_cast<ptrdiff_t>(i), s.end());
      break;
    }
  }
  Chars out(s.begin(), s.begin() + static_cast<ptrdiff_t>(kMaxNameChars - ext.size()));
  trimRight(out);
  out.insert(out.end(), ext.begin(), ext.end());
  return out;
}

bool deviceName(std::string_view name) {
  std::string stem = base::ToLower(name.substr(0, name.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

bool ValidID(std::string_view id) {
  if (id.size() < 16 || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string SafeName(std::string_view name) {
  Chars all = decodeRepaired(name);
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '/' || all[i] == '\\') start = i + 1;
  }
  Chars s(all.begin() + static_cast<ptrdiff_t>(start), all.end());
  for (uint32_t& c : s) {
    if (refused(c)) c = '_';
  }
  size_t lead = 0;
  while (lead < s.size() && s[lead] == ' ') ++lead;
  s.erase(s.begin(), s.begin() + static_cast<ptrdiff_t>(lead));
  trimRight(s);
  if (s.size() > kMaxNameChars) s = shorten(s);

  std::string out;
  for (uint32_t c : s) base::AppendRune(out, c);
  if (out.empty()) return "file";
  if (deviceName(out)) return "_" + out;
  return out;
}

}  // namespace share
