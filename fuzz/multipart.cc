// Multipart bodies from outside. Input: a boundary line, then the body. Reading never leaves
// the body, an error stays, and the parts read, written again by the writer, read back the
// same (names and file names without their line breaks, which the writer drops).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/media_type.h"
#include "base/multipart.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Seen {
  std::string name;
  std::string fileName;
  std::string_view body;
};

// The parts before the end or the first error.
std::vector<Seen> walk(std::string_view body, std::string_view boundary, bool* whole) {
  base::multipart::Reader r(body, boundary);
  std::vector<Seen> out;
  for (;;) {
    auto p = r.Next();
    if (!p) {
      auto again = r.Next();
      check(!again && again.error().Text() == p.error().Text());
      *whole = false;
      return out;
    }
    if (!*p) {
      *whole = true;
      return out;
    }
    std::string_view b = (*p)->body;
    check(b.data() >= body.data() && b.data() + b.size() <= body.data() + body.size());
    out.push_back({(*p)->FormName(), (*p)->FileName(), b});
  }
}

std::string withoutLineBreaks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t eol = in.find('\n');
  if (eol == std::string_view::npos || eol == 0) return 0;
  std::string_view boundary = in.substr(0, eol);
  std::string_view body = in.substr(eol + 1);
  (void)base::ParseMediaType(boundary);

  bool whole = false;
  std::vector<Seen> parts = walk(body, boundary, &whole);

  auto w = base::multipart::Writer::New();
  check(w.has_value());
  std::string fresh = w->Boundary();
  for (const Seen& p : parts) {
    if (p.fileName.empty()) {
      w->AddField(p.name, p.body);
    } else {
      w->AddFile(p.name, p.fileName, "application/octet-stream", p.body);
    }
  }
  std::string written = std::move(*w).Finish();
  // A part that holds the fresh boundary could end early; 60 random digits never come up.
  std::vector<Seen> back = walk(written, fresh, &whole);
  check(whole && back.size() == parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    check(back[i].name == withoutLineBreaks(parts[i].name));
    check(back[i].fileName == withoutLineBreaks(parts[i].fileName));
    check(back[i].body == parts[i].body);
  }
  return 0;
}
