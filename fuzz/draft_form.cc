// Mail draft forms from the interface. Input: a content type line, then the body. A form
// that passes is rebuilt into one that reads whole: an action "draft", the message, then at
// most 50 named files, each with a media type; and it passes again, unchanged but for the
// boundary.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/multipart.h"
#include "ostrel/draft_form.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The rebuilt body with its boundary taken out, to compare two rebuilds.
std::string withoutBoundary(const ostrel::DraftForm& f) {
  auto b = base::multipart::FormBoundary(f.contentType);
  check(b.has_value());
  std::string out = f.body;
  for (size_t at = out.find(*b); at != std::string::npos; at = out.find(*b, at)) out.erase(at, b->size());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t eol = in.find('\n');
  if (eol == std::string_view::npos) return 0;
  auto d = ostrel::checkedDraft(in.substr(0, eol), in.substr(eol + 1));
  if (!d) {
    check(d.error().Is(ostrel::kNotNewDraft) || d.error().Is(ostrel::kDraftTooLarge));
    return 0;
  }

  auto boundary = base::multipart::FormBoundary(d->contentType);
  check(boundary.has_value());
  base::multipart::Reader r(d->body, *boundary);
  size_t files = 0;
  for (size_t i = 0;; ++i) {
    auto p = r.Next();
    check(p.has_value());
    if (!*p) {
      check(i >= 2);
      break;
    }
    std::string name = (*p)->FormName();
    if (i == 0) {
      check(name == "action" && (*p)->body == "draft");
    } else if (i == 1) {
      check(name == "message" && (*p)->FileName().empty());
    } else {
      check(name == "file" && !(*p)->FileName().empty());
      check((*p)->Get("Content-Type") == ostrel::attachmentType((*p)->Get("Content-Type")));
      ++files;
    }
  }
  check(files <= ostrel::kDraftAttachments);

  auto again = ostrel::checkedDraft(d->contentType, d->body);
  check(again.has_value() && withoutBoundary(*again) == withoutBoundary(*d));
  return 0;
}
