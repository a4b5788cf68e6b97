/*
 * Checks a multipart mail-draft form and rebuilds it from the parts it accepts. checkedDraft
 * rejects an oversized body before parsing, reads each part in turn, keeps file parts as views
 * into the original body and checks the action and message parts, using newMessage to vet the
 * message JSON; only after the counts pass does it write a fresh form. Refusals go through refuse
 * and carry kNotNewDraft with a reason, except the size limit and a writer failure.
 */
#include "ostrel/draft_form.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/json.h"
#include "base/media_type.h"
#include "base/multipart.h"
#include "base/quote.h"

namespace ostrel {

const base::Error kDraftTooLarge("the draft is larger than the composer takes");
const base::Error kNotNewDraft("only a new draft may be saved through the client");

namespace {

constexpr std::array<std::string_view, 8> kMessageKeys = {
    "identityId", "to", "cc", "bcc", "subject", "html", "format", "keep"};

struct DraftFile {
  std::string name;
  std::string contentType;
  std::string_view bytes;
};

std::unexpected<base::Error> refuse(std::string_view why) {
  return base::Fail(base::Error::Annotate(kNotNewDraft, why));
}

// A JSON object of the composer's keys only, whose "keep" (the attachments of an earlier
// draft) holds nothing.
bool newMessage(std::string_view bytes) {
  auto v = base::json::Parse(bytes);
  if (!v || !v->is_object()) return false;
  for (const auto& member : v->get_object()) {
    std::string_view key = member.key();
    if (std::ranges::find(kMessageKeys, key) == kMessageKeys.end()) return false;
    if (key == "keep") {
      const auto& keep = member.value();
      // A missing keep passes, as do null and an empty array; a keep with any element refuses the
      // draft.
      if (!keep.is_null() && !(keep.is_array() && keep.get_array().empty())) return false;
    }
  }
  return true;
}

}  // namespace

std::string attachmentType(std::string_view header) {
  auto m = base::ParseMediaType(header);
  if (!m || m->type.find('/') == std::string::npos) return "application/octet-stream";
  return m->type;
}

base::Result<DraftForm> checkedDraft(std::string_view contentType, std::string_view body) {
  if (body.size() > kDraftLimit) return base::Fail(kDraftTooLarge);
  auto boundary = base::multipart::FormBoundary(contentType);
  if (!boundary) return refuse("not a multipart form");

  base::multipart::Reader reader(body, *boundary);
  int actions = 0;
  int messages = 0;
  std::string_view message;
  std::vector<DraftFile> files;
  for (;;) {
    auto part = reader.Next();
    // An error result means a malformed form; an empty part marks the end.
    if (!part) return refuse(part.error().Text());
    if (!*part) break;
    const base::multipart::Part& p = **part;
    std::string name = p.FormName();
    std::string fileName = p.FileName();
    if (name == "file") {
      if (fileName.empty()) return refuse("a file needs a name");
      // bytes points into body, so body must outlive the writer calls below.
      files.push_back({std::move(fileName), attachmentType(p.Get("Content-Type")), p.body});
    } else if (name == "action") {
      if (!fileName.empty() || p.body != "draft") return refuse("only a draft is saved");
      // Counted rather than flagged, so a repeated action or message part fails the check after
      // the loop.
      ++actions;
    } else if (name == "message") {
      if (!fileName.empty() || !newMessage(p.body)) return refuse("the message is not a new draft");
      ++messages;
      message = p.body;
    } else {
      return refuse("the composer takes no part named " + base::Quote(name));
    }
  }
  if (actions != 1 || messages != 1) return refuse("one action and one message are required");
  if (files.size() > kDraftAttachments) {
    return refuse("more than " + std::to_string(kDraftAttachments) + " attachments");
  }

  auto w = base::multipart::Writer::New();
  if (!w) return base::Fail(w.error());
  w->AddField("action", "draft");
  w->AddField("message", message);
  for (const DraftFile& f : files) w->AddFile("file", f.name, f.contentType, f.bytes);
  // ContentType is read before Finish consumes the writer.
  DraftForm form{w->ContentType(), {}};
  form.body = std::move(*w).Finish();
  return form;
}

}  // namespace ostrel
